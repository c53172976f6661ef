// A Wine registry hive file (system.reg, user.reg) held as its text. Wine's
// format: a "WINE REGISTRY Version 2" first line, then one section per key,
//
//   [Software\\EA Sports\\FIFA 06] 1143212345
//   #time=1d24f5a2b3c4d5e
//   @="default value"
//   "Install Dir"="C:\\Program Files\\EA SPORTS\\FIFA 06"
//   "Path"=str(2):"%ProgramFiles%\\x"
//   "Count"=dword:00000001
//   "Blob"=hex:01,02,\   (a binary value goes on over lines ending in "\")
//     03
//
// Key paths and strings carry C-like escapes (\\ \" \n \t ..., \xNNNN for a
// UTF-16 unit, \ooo octal); this class decodes them to UTF-8 and encodes UTF-8
// back. Key names and value names compare ignoring ASCII letter case.
// Anything that cannot be parsed is skipped, so a damaged or foreign file reads
// as missing keys and values; nothing here ever fails on the text's content.
#ifndef VESTRAK_PLATFORM_WINE_HIVE_H_
#define VESTRAK_PLATFORM_WINE_HIVE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vestrak::platform {

struct HiveValue {
  enum class Type { kString, kExpandString, kOther };
  Type type = Type::kOther;
  std::string data;  // UTF-8 text for the string types
};

class WineHive {
 public:
  static constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

  // Indexes the sections at once, so that look-ups on a hive nobody changes
  // write nothing and may run on several threads.
  explicit WineHive(std::string text) : text_(std::move(text)) { SectionIndex(); }

  // True when the text starts with the hive signature line.
  bool HasSignature() const;
  // key is a path like "Software\\EA Sports" (single backslashes, no escapes).
  bool HasKey(std::string_view key) const;
  // The value, or nullopt when the key or value is missing. An empty name is
  // the key's default value ("@").
  std::optional<HiveValue> Find(std::string_view key, std::string_view name) const;
  // Sets a plain string value: the value's line (with its continuation lines)
  // is replaced, or a line is added at the end of the key's section, or a new
  // section is appended; every other byte of the text stays as it was.
  // unix_time stamps a new section.
  void SetString(std::string_view key, std::string_view name, std::string_view data,
                 int64_t unix_time);
  // True when the hive's "#arch=" line says win64.
  bool IsWin64() const;

  const std::string& text() const { return text_; }

 private:
  struct Section {
    size_t header = 0;  // offset of the "[" line
    size_t body = 0;    // offset of the line after it
    size_t end = 0;     // offset of the next "[" line or the text's end
  };
  struct ValueLine {
    size_t begin = 0;       // offset of the line
    size_t end = 0;         // offset past the last continuation line's text (before its line end)
    std::string_view rest;  // the text after "name="
  };

  std::optional<Section> FindSection(std::string_view key) const;
  // Every section by its key in upper case; a key written twice keeps its last
  // section. Dropped when the text changes and built again on the next
  // look-up: a hive holds tens of thousands of keys, and reading each one's
  // name is what a look-up without it costs.
  const std::unordered_map<std::string, Section>& SectionIndex() const;
  std::optional<ValueLine> FindValueLine(const Section& section, std::string_view name) const;
  std::string LineEnd() const;

  std::string text_;
  mutable std::optional<std::unordered_map<std::string, Section>> section_index_;
};

// Key paths normalised for comparing and writing: backslash-separated, without
// empty components ("\\A\\\\B\\" becomes "A\\B").
std::string NormalizeKeyPath(std::string_view key);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_WINE_HIVE_H_
