// Every word the command line knows, declared once: dispatch (driver/run.cc)
// picks the operation from this table, and the usage and --help texts
// (driver/usage.cc) are made from its lines. Adding an operation is one row.
#ifndef VESTRAK_DRIVER_OPERATION_TABLE_H_
#define VESTRAK_DRIVER_OPERATION_TABLE_H_

#include <array>
#include <span>
#include <string>

#include "driver/run_context.h"

namespace vestrak {

using Operation = Outcome (*)(RunContext&);

enum class WordMatch {
  kExact,
  // Only the first two characters count: -a, -r, -ar, -a:3, but also -abc.
  kFirstTwoCharacters,
  // Words that start with "--" select an operation only while no file has that name.
  kOptionWord,
};

// Where a line of the help stands: the sections of the usage text, in order,
// then the option words --help prints after it.
enum class HelpSection { kNone, kUsage, kFsOperations, kBigOperations, kMisc, kOptions };

struct HelpLine {
  HelpSection section = HelpSection::kNone;
  const char* text = nullptr;
};

struct OperationRow {
  const char* word;
  WordMatch match;
  // Null for words answered before an operation is chosen: the run options
  // (driver/run_options.h), --help and --version, and --check, which runs
  // before the log opens (driver/check_operation.h).
  Operation run;
  // Its lines in the help, in table order within each section: an operation
  // that works on a file system and on a lone archive has one line in each.
  std::array<HelpLine, 2> help;
};

// The table, in the order of the help's lines.
std::span<const OperationRow> OperationTable();

// The operation argument 1 selects: the first row whose word matches and that
// runs an operation; a script file when none does.
Operation ChooseOperation(const std::string& first);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_OPERATION_TABLE_H_
