// --list: the detailed listing of a file system or a BIG archive, for people
// (aligned columns, through the run log) or for tools (--json, --csv: the
// document alone on standard output; the log file still records the run).
#ifndef VESTRAK_DRIVER_LIST_OPERATION_H_
#define VESTRAK_DRIVER_LIST_OPERATION_H_

#include <string>
#include <vector>

#include "driver/run_context.h"

namespace vestrak {

// True when args ask for a listing for tools ("--list <target> --json" or
// "--csv"): then nothing but the document may reach standard output, so the
// driver sends the console's lines elsewhere before the banner.
bool ListsForTools(const std::vector<std::string>& args);

Outcome RunList(RunContext& context);  // --list <FS dir | bigfile> [--json | --csv]

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_LIST_OPERATION_H_
