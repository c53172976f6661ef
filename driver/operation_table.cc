/*
 * Holds the one table of command-line words and turns the first argument into an operation. Each
 * row pairs a word with a rule for matching it, the function that runs it (null for words handled
 * earlier) and up to two help lines. ChooseOperation walks the rows in table order and takes the
 * first match that has a function; when none matches, it falls back to running a script file.
 * OperationTable exposes the same rows, so the help text follows their order.
 */
#include "driver/operation_table.h"

#include "driver/gallery_operation.h"
#include "driver/list_operation.h"
#include "driver/operations.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

using enum HelpSection;
using enum WordMatch;

// Three usage lines end with one blank on purpose: the two "-del" lines and the
// one of the notes that begins with "$dir_fm06$" (driver/usage.cc).
constexpr OperationRow kOperationTable[] = {
    {"-a",
     kFirstTwoCharacters,
     RunTaskOperation,
     {{{kFsOperations, " vestrak.exe -a[:N] <FS dir> <filename> [-c]    add file into zdata_N.big"},
       {kBigOperations,
        " vestrak.exe -a <bigfile> <filename> [-c]       add file into zdata_N.big"}}}},
    {"-r",
     kFirstTwoCharacters,
     RunTaskOperation,
     {{{kFsOperations, " vestrak.exe -r <FS dir> <filename> [-c]        replace file in FS"},
       {kBigOperations, " vestrak.exe -r <bigfile> <filename> [-c]       replace file in FS"}}}},
    // Chosen through the row of -a; listed for its lines.
    {"-ar",
     kFirstTwoCharacters,
     RunTaskOperation,
     {{{kFsOperations,
        " vestrak.exe -ar[:N] <FS dir> <filename> [-c]   add or replace in zdata_N.big"},
       {kBigOperations, " vestrak.exe -ar <bigfile> <filename> [-c]      add or replace files"}}}},
    {"-e",
     kExact,
     RunTaskOperation,
     {{{kFsOperations, " vestrak.exe -e <FS dir> <intname> <extname>    export intname as extname"},
       {kBigOperations,
        " vestrak.exe -e <bigfile> <intname> <extname>   export intname as extname"}}}},
    {"-del",
     kExact,
     RunTaskOperation,
     {{{kFsOperations, " vestrak.exe -del <FS dir> <intname>            delete intname from FS "},
       {kBigOperations,
        " vestrak.exe -del <bigfile> <intname>           delete intname from FS "}}}},
    {"-fix",
     kExact,
     RunFix,
     {{{kFsOperations,
        " vestrak.exe -fix <FS dir>                      rebuild fifa.fat and zdata_xx.bh"}}}},
    {"-createfs",
     kExact,
     RunCreateFs,
     {{{kFsOperations,
        " vestrak.exe -createfs <FS dir> <filename>      create new FS from filename"}}}},
    {"-depackfs",
     kExact,
     RunDepackFs,
     {{{kFsOperations,
        " vestrak.exe -depackfs <FS dir> <path>          extract all files from FS"}}}},
    {"-createbig",
     kExact,
     RunCreateBig,
     {{{kBigOperations, " vestrak.exe -createbig <bigfile> [filename]    create new bigfile"}}}},
    {"-depackbig",
     kExact,
     RunDepackBig,
     {{{kBigOperations,
        " vestrak.exe -depackbig <bigfile> <path>        extract all the files from FS"}}}},
    {"-makeover",
     kExact,
     RunMakeover,
     {{{kBigOperations, " vestrak.exe -makeover <bigfile>                rebuild big file"}}}},
    {"-l",
     kExact,
     RunListing,
     {{{kFsOperations,
        " vestrak.exe -l <FS dir> [listfile]             get file list [into listfile]"},
       {kBigOperations,
        " vestrak.exe -l <bigfile> [listfile]            get file list [into listfile]"}}}},
    {"-ld", kExact, RunListing, {}},
    {"-compress",
     kExact,
     RunCodecOperation,
     {{{kMisc, " vestrak.exe -compress <filename>               compress file"}}}},
    {"-decompress",
     kExact,
     RunCodecOperation,
     {{{kMisc, " vestrak.exe -decompress <filename>             decompress file"}}}},

    {"--help",
     kOptionWord,
     nullptr,
     {{{kOptions, " vestrak --help                                 this text (also -h, /?)"}}}},
    {"--version",
     kOptionWord,
     nullptr,
     {{{kOptions, " vestrak --version                              version and build date"}}}},
    {"--quiet",
     kOptionWord,
     nullptr,
     {{{kOptions,
        " vestrak --quiet <script | operation>           console: warnings, errors, "
        "statistics"}}}},
    {"--strict",
     kOptionWord,
     nullptr,
     {{{kOptions,
        " vestrak --strict <script | operation>          exit code 3 when a warning "
        "was reported"}}}},
    {"--dry-run",
     kOptionWord,
     nullptr,
     {{{kOptions,
        " vestrak --dry-run <script | operation>         show the plan, change nothing"}}}},
    {"--backup",
     kOptionWord,
     nullptr,
     {{{kOptions,
        " vestrak --backup <dir> <script | operation>    save what restore.txt needs "
        "to undo it"}}}},
    {"--verify",
     kOptionWord,
     RunVerify,
     {{{kOptions,
        " vestrak --verify <FS dir | bigfile>            check every archive, "
        "fifa.fat and .bh"}}}},
    {"--list",
     kOptionWord,
     RunList,
     {{{kOptions,
        " vestrak --list <FS dir | bigfile> [--json | --csv]  every entry with sizes "
        "and fifa.fat"}}}},
    {"--check",
     kOptionWord,
     nullptr,
     {{{kOptions,
        " vestrak --check <script>                       report lines a run would "
        "ignore or misread"}}}},
    {"--export-png",
     kOptionWord,
     RunExportPng,
     {{{kOptions,
        " vestrak --export-png <FS dir | bigfile | fsh file> [mask] <out dir>  "
        "textures as PNG files"}}}},
    {"--import-png",
     kOptionWord,
     RunImportPng,
     {{{kOptions,
        " vestrak --import-png <fsh file> <png files | out dir>  edited PNG files "
        "back into the FSH"}}}},
    {"--gallery",
     kOptionWord,
     RunGallery,
     {{{kOptions,
        " vestrak --gallery <FS dir | bigfile> <out.html>  every texture as a "
        "thumbnail on a web page"}}}},
};

// Decides whether one argument selects a row, by that row's match rule.
bool Matches(const OperationRow& row, const std::string& argument) {
  // A view lets the prefix case take substr without copying the word.
  const std::string_view word = row.word;
  switch (row.match) {
    // A whole-word match: "-e" selects the -e row, but "-ex" does not.
    case kExact:
      return argument == word;
    case kFirstTwoCharacters:
      // Only the first two characters of the row's word count, so "-a:3", "-ar" and "-abc" all
      // match the -a row. Since -a comes before -ar in the table, its row also catches -ar, and
      // RunTaskOperation tells them apart.
      return argument.starts_with(word.substr(0, 2));
    case kOptionWord:
      // An option word counts only while platform::NameExists finds nothing of that name, so a
      // script file literally called "--list" still runs as a script.
      return argument == word && !platform::NameExists(argument);
  }
  // This is reached only for a match value outside the enum, and such a row never matches.
  return false;
}

}  // namespace

// The array converts to a span over all its rows; the array is static, so the span stays valid for
// the whole run.
std::span<const OperationRow> OperationTable() { return kOperationTable; }

Operation ChooseOperation(const std::string& first) {
  // Table order decides ties: an earlier row wins over a later one that would also match.
  for (const OperationRow& row : kOperationTable) {
    // Rows with a null run are skipped even when their word matches. So "--help" arriving here is
    // taken as a script file name, and "-ld", which has no help lines, still runs RunListing.
    if (row.run && Matches(row, first)) return row.run;
  }
  // Any first argument that no row claims, such as a plain path, is taken as a script file to run.
  return RunScriptFile;
}

}  // namespace vestrak
