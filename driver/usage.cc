#include "driver/usage.h"

#include <array>

#include "base/kept_spellings.h"
#include "driver/operation_table.h"

namespace vestrak {

namespace {

struct Section {
  HelpSection section;
  std::array<const char*, 2> heading;  // lines before the section's own; null: none
};

// The usage text's frame; the operations' lines come from the operation table.
constexpr std::array<Section, 4> kUsageSections = {{
    {HelpSection::kUsage, {"", "Usage"}},
    {HelpSection::kFsOperations, {"", "FS operations"}},
    {HelpSection::kBigOperations, {"", "BIGs operations"}},
    {HelpSection::kMisc, {"", "Misc stuff"}},
}};

constexpr const char* kScriptLine =
    " vestrak.exe <script file>                      execute script";

// The line of the notes that begins with "$dir_fm06$" ends with one blank on purpose.
constexpr std::array<const char*, 9> kNotes = {
    "",
    "Notes",
    " <FS dir> is the directory where fifa.fat and zdata_xx.big files are located.",
    kept::kFileNamesNote,
    " Use \"-c\" to compress files.",
    " Use predefined variables:",
    " $dir_fifa06$ - FIFA 06 installation directory",
    " $dir_fm06$ (FIFA Manager 06), $dir_fifa2005$, $dir_tcm2005$, $dir_uefa2005$ ",
    " $mydocumentsfolder$ (User's My Documents folder)",
};

void AppendSectionLines(std::string& text, HelpSection section, const std::string& line_end) {
  for (const OperationRow& row : OperationTable()) {
    for (const HelpLine& line : row.help) {
      if (line.section == section && line.text) text += std::string(line.text) + line_end;
    }
  }
}

}  // namespace

std::string OptionsText(const std::string& line_end) {
  std::string text =
      "Options (before the script or operation; a file of the same name wins)" + line_end;
  AppendSectionLines(text, HelpSection::kOptions, line_end);
  text += "Exit codes and examples: README.md" + line_end;
  return text;
}

std::string UsageText(const std::string& line_end) {
  std::string text;
  for (const Section& section : kUsageSections) {
    for (const char* line : section.heading) text += std::string(line) + line_end;
    if (section.section == HelpSection::kUsage) text += kScriptLine + line_end;
    AppendSectionLines(text, section.section, line_end);
  }
  for (const char* line : kNotes) text += std::string(line) + line_end;
  // The text ends with one empty line.
  text += line_end;
  return text;
}

}  // namespace vestrak
