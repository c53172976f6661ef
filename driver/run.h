// The program's entry point: opens the run log, prints the banner, sets up the
// event sink and the script parser, and runs the one operation chosen by the
// first argument. Returns the process exit code.
#ifndef VESTRAK_DRIVER_RUN_H_
#define VESTRAK_DRIVER_RUN_H_

namespace vestrak {

int RunMain(int argc, char** argv);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_H_
