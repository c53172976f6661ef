#include "driver/run.h"

namespace vestrak {

int RunMain(int, char**) { return 1; }

}  // namespace vestrak
