// vestrak --check <script>: reports, with file and line, every line of the script
// (and of the scripts it includes) that a run would silently ignore or misread,
// without running any command or task and without a log. Exit code 0 when the
// script is clean, 2 when something was found, 1 when the script name is missing
// or the check itself failed.
#ifndef VESTRAK_DRIVER_CHECK_OPERATION_H_
#define VESTRAK_DRIVER_CHECK_OPERATION_H_

#include <optional>
#include <string>
#include <vector>

namespace vestrak {

// The exit code when args[1] is the option word --check (and no file of that
// name exists), else nullopt: the run goes on as usual.
std::optional<int> RunCheckIfAsked(const std::vector<std::string>& args);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_CHECK_OPERATION_H_
