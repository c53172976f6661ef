#include "driver/usage.h"

#include <array>

namespace vestrak {

namespace {

// Three lines end with one blank on purpose: the two "-del" lines and the one
// that begins with "$dir_fm06$".
constexpr std::array<const char*, 38> kUsageLines = {
    "",
    "Usage",
    " vestrak.exe <script file>                      execute script",
    "",
    "FS operations",
    " vestrak.exe -a[:N] <FS dir> <filename> [-c]    add file into zdata_N.big",
    " vestrak.exe -r <FS dir> <filename> [-c]        replace file in FS",
    " vestrak.exe -ar[:N] <FS dir> <filename> [-c]   add or replace in zdata_N.big",
    " vestrak.exe -e <FS dir> <intname> <extname>    export intname as extname",
    " vestrak.exe -del <FS dir> <intname>            delete intname from FS ",
    " vestrak.exe -fix <FS dir>                      rebuild fifa.fat and zdata_xx.bh",
    " vestrak.exe -createfs <FS dir> <filename>      create new FS from filename",
    " vestrak.exe -depackfs <FS dir> <path>          extract all files from FS",
    " vestrak.exe -l <FS dir> [listfile]             get file list [into listfile]",
    "",
    "BIGs operations",
    " vestrak.exe -a <bigfile> <filename> [-c]       add file into zdata_N.big",
    " vestrak.exe -r <bigfile> <filename> [-c]       replace file in FS",
    " vestrak.exe -ar <bigfile> <filename> [-c]      add or replace files",
    " vestrak.exe -e <bigfile> <intname> <extname>   export intname as extname",
    " vestrak.exe -del <bigfile> <intname>           delete intname from FS ",
    " vestrak.exe -createbig <bigfile> [filename]    create new bigfile",
    " vestrak.exe -depackbig <bigfile> <path>        extract all the files from FS",
    " vestrak.exe -makeover <bigfile>                rebuild big file",
    " vestrak.exe -l <bigfile> [listfile]            get file list [into listfile]",
    "",
    "Misc stuff",
    " vestrak.exe -compress <filename>               compress file",
    " vestrak.exe -decompress <filename>             decompress file",
    "",
    "Notes",
    " <FS dir> is the directory where fifa.fat and zdata_xx.big files are located.",
    " File names' can contain placeholders (*, ?)",
    " Use \"-c\" to compress files.",
    " Use predefined variables:",
    " $dir_fifa06$ - FIFA 06 installation directory",
    " $dir_fm06$ (FIFA Manager 06), $dir_fifa2005$, $dir_tcm2005$, $dir_uefa2005$ ",
    " $mydocumentsfolder$ (User's My Documents folder)",
};

// The option words added since that text was fixed; --help prints them after it.
constexpr std::array<const char*, 13> kOptionLines = {
    "Options (before the script or operation; a file of the same name wins)",
    " vestrak --help                                 this text (also -h, /?)",
    " vestrak --version                              version and build date",
    " vestrak --quiet <script | operation>           console: warnings, errors, statistics",
    " vestrak --strict <script | operation>          exit code 3 when a warning was reported",
    " vestrak --dry-run <script | operation>         show the plan, change nothing",
    " vestrak --backup <dir> <script | operation>    save what restore.txt needs to undo it",
    " vestrak --verify <FS dir | bigfile>            check every archive, fifa.fat and .bh",
    " vestrak --list <FS dir | bigfile> [--json | --csv]  every entry with sizes and fifa.fat",
    " vestrak --check <script>                       report lines a run would ignore or misread",
    " vestrak --export-png <FS dir | bigfile | fsh file> [mask] <out dir>  textures as PNG files",
    " vestrak --import-png <fsh file> <png files | out dir>  edited PNG files back into the FSH",
    " vestrak --gallery <FS dir | bigfile> <out.html>  every texture as a thumbnail on a web page",
};

}  // namespace

std::string OptionsText(const std::string& line_end) {
  std::string text;
  for (const char* line : kOptionLines) text += std::string(line) + line_end;
  text += "Exit codes and examples: README.md" + line_end;
  return text;
}

std::string UsageText(const std::string& line_end) {
  std::string text;
  for (const char* line : kUsageLines) text += std::string(line) + line_end;
  // The text ends with one empty line.
  text += line_end;
  return text;
}

}  // namespace vestrak
