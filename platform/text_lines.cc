/*
 * Splits text into lines and joins lines back into text, plus thin wrappers that load a file into
 * lines and save lines to a file. LoadTextLines reads the whole file through File and hands the
 * bytes to SplitTextLines. SaveTextLines joins with JoinTextLines and writes the result through
 * WriteFileAtomically. Splitting accepts any line end but joining always writes CR LF, so a file
 * read with LF ends is saved with CR LF.
 */
#include "platform/text_lines.h"

#include <memory>

#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak::platform {

std::vector<std::string> SplitTextLines(std::string_view text) {
  // Everything after the first NUL is dropped: "a\0b" gives the single line "a".
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop stops once start reaches the end, so a final line end adds no empty line: "a\n" gives
  // one line.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // Only CR followed by LF is taken as one line end; "a\n\rb" gives "a", "", "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
  size_t total = 0;
  // Two extra bytes per line reserve room for each CR LF, so the appends below never reallocate.
  for (const std::string& line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> LoadTextLines(const std::string& path) {
  std::unique_ptr<File> file = File::Open(path, OpenMode::kRead);
  std::vector<uint8_t> data = file->ReadAll();
  return SplitTextLines(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void SaveTextLines(const std::string& path, const std::vector<std::string>& lines) {
  // Every line, the last included, ends in CR LF, so an empty list writes an empty file.
  std::string text = JoinTextLines(lines);
  WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace vestrak::platform
