/*
 * Reads and edits registry files in Wine's text format, held whole in WineHive's text_.
 * SectionIndex scans the lines once for "[key]" headers and caches each section's offsets under
 * its normalised, upper-cased key. FindSection, FindValueLine and Find look values up through that
 * cache, and ParseValue decodes quoted or hex(1)/hex(2) strings while reporting other recognised
 * types as kOther with no data. SetString edits text_ in place: it replaces an existing value
 * line, inserts into an existing section, or appends a new section with time stamps. Because every
 * edit shifts offsets, it drops the cache first. Escape and DecodeEscaped convert between UTF-8
 * and Wine's backslash escapes by way of UTF-16 units.
 */
#include "platform/wine_hive.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/ascii_case.h"

namespace vestrak::platform {

namespace {

// Difference between the FILETIME epoch (1601) and the Unix epoch, in seconds.
constexpr int64_t kFileTimeEpochOffset = 11644473600;

// substr clamps, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Returning -1 for a non-hex character lets callers test and convert with one call.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point as UTF-8; 0xE9 gives C3 A9.
void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Collects UTF-16 units and raw bytes into UTF-8, pairing surrogates; a lone
// surrogate becomes U+FFFD.
class Utf16Sink {
 public:
  explicit Utf16Sink(std::string* out) : out_(out) {}
  // Flushing on destruction keeps a trailing high surrogate from being dropped silently.
  ~Utf16Sink() { Flush(); }
  void Unit(uint32_t unit) {
    // A pending high surrogate followed by a low one forms a pair: D83D then DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600.
    if (high_ != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out_);
      high_ = 0;
      return;
    }
    // Any other unit first turns a pending high surrogate into U+FFFD.
    Flush();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(0xFFFD, out_);
    } else {
      AppendUtf8(unit, out_);
    }
  }
  // Raw bytes pass through unchanged, so UTF-8 already in the text survives; a pending high
  // surrogate is flushed first.
  void Byte(char c) {
    Flush();
    out_->push_back(c);
  }
  void Flush() {
    if (high_ != 0) AppendUtf8(0xFFFD, out_);
    high_ = 0;
  }

 private:
  std::string* out_;
  uint32_t high_ = 0;
};

// Decodes escaped text from text[*pos] up to the unescaped terminator, which
// is consumed. False when the text ends first.
bool DecodeEscaped(std::string_view text, size_t* pos, char terminator, std::string* out) {
  // The sink appends to out without clearing it, and its destructor flushes on every return.
  Utf16Sink sink(out);
  size_t i = *pos;
  while (i < text.size()) {
    char c = text[i++];
    if (c == terminator) {
      *pos = i;
      return true;
    }
    // A raw newline ends the attempt, so escaped text never spans lines.
    if (c == '\n') return false;
    if (c != '\\') {
      sink.Byte(c);
      continue;
    }
    // A backslash as the last character leaves the text unterminated.
    if (i >= text.size()) return false;
    char e = text[i++];
    switch (e) {
      case 'a':
        sink.Unit('\a');
        break;
      case 'b':
        sink.Unit('\b');
        break;
      case 'e':
        sink.Unit(0x1B);
        break;
      case 'f':
        sink.Unit('\f');
        break;
      case 'n':
        sink.Unit('\n');
        break;
      case 'r':
        sink.Unit('\r');
        break;
      case 't':
        sink.Unit('\t');
        break;
      case 'v':
        sink.Unit('\v');
        break;
      case 'x': {
        uint32_t unit = 0;
        int digits = 0;
        // At most four hex digits are read: "\x41g" gives 'A' then 'g', and "\x00e9" gives U+00E9.
        while (digits < 4 && i < text.size() && HexDigit(text[i]) >= 0) {
          unit = unit * 16 + static_cast<uint32_t>(HexDigit(text[i++]));
          ++digits;
        }
        // "\x" with no digits after it keeps a literal 'x'.
        if (digits == 0) {
          sink.Byte('x');
        } else {
          sink.Unit(unit);
        }
        break;
      }
      default:
        // Up to three octal digits: "\101" gives 'A' and "\0" gives NUL.
        if (e >= '0' && e <= '7') {
          uint32_t unit = static_cast<uint32_t>(e - '0');
          for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
               ++digits) {
            unit = unit * 8 + static_cast<uint32_t>(text[i++] - '0');
          }
          sink.Unit(unit);
        } else {
          sink.Byte(e);  // "\\", "\"", "\[" ... stand for the character itself
        }
    }
  }
  // The terminator never appeared.
  return false;
}

// Next UTF-8 code point of text at *pos; an invalid byte stands for itself
// (read as Latin-1) so that no input is lost.
uint32_t NextCodePoint(std::string_view text, size_t* pos) {
  // The lambda reads bytes as unsigned so the comparisons below work on values above 127.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(*pos);
  // The length comes from the lead byte, e.g. 0xC3 >> 5 is 6, giving 2. Continuation bytes and
  // leads from 0xF8 up give 0.
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  // A lone byte, a bad lead or a sequence cut off by the end of the text consumes one byte,
  // returned as itself.
  if (length == 1 || length == 0 || *pos + length > text.size()) {
    ++*pos;
    return lead;
  }
  // 0x7F >> length keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
  uint32_t code = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    uint8_t next = byte(*pos + k);
    if ((next & 0xC0) != 0x80) {
      ++*pos;
      return lead;
    }
    code = (code << 6) | (next & 0x3F);
  }
  static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF and surrogates are
  // rejected. Only the lead byte is consumed, and the following bytes are read on their own.
  if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*pos;
    return lead;
  }
  *pos += length;
  return code;
}

// Wine's escaping of a UTF-8 text; special lists the characters that need a
// backslash besides the backslash itself.
std::string Escape(std::string_view text, std::string_view special) {
  // Indexed by control code. A '.' means no letter escape exists and three-digit octal is used
  // instead.
  static const char kControlEscapes[33] = ".......abtnvfr.............e....";
  std::string out;
  auto unit = [&](uint32_t u) {
    char buffer[8];
    // Units above 127 always take four hex digits: U+00E9 becomes "\x00e9".
    if (u > 127) {
      std::snprintf(buffer, sizeof buffer, "\\x%04x", u);
      out += buffer;
    } else if (u < 32) {
      if (kControlEscapes[u] != '.') {
        out += '\\';
        out += kControlEscapes[u];
      } else {
        std::snprintf(buffer, sizeof buffer, "\\%03o", u);
        out += buffer;
      }
    } else {
      char c = static_cast<char>(u);
      if (c == '\\' || special.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  };
  size_t pos = 0;
  while (pos < text.size()) {
    uint32_t code = NextCodePoint(text, &pos);
    // Code points above U+FFFF are written as a surrogate pair: U+1F600 gives "\xd83d\xde00".
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

// The non-empty components of a backslash-separated key path.
std::vector<std::string_view> KeyComponents(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The <= lets the part after the last backslash through. Empty parts from leading, doubled or
  // trailing backslashes are skipped: "\A\\B\" gives A and B.
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string EscapeKeyPath(std::string_view key) {
  std::string out;
  for (std::string_view part : KeyComponents(key)) {
    // Parts are joined with two backslashes, the escaped form of the separator, and brackets
    // inside a part are escaped so they cannot end the header.
    if (!out.empty()) out += "\\\\";
    out += Escape(part, "[]");
  }
  return out;
}

// One line of the text: [begin, end) without its line end, next = start of
// the following line.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

// A CR before the LF is left out of the line, and a last line with no newline ends at the text's
// end, with next equal to its size.
Line LineAt(std::string_view text, size_t begin) {
  size_t newline = text.find('\n', begin);
  size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
  size_t end = newline == std::string_view::npos ? text.size() : newline;
  if (end > begin && text[end - 1] == '\r') --end;
  return {begin, end, next};
}

// The name of a "[...]" section line, normalised; nullopt if it is no section line.
std::optional<std::string> SectionKey(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  size_t pos = 1;
  std::string key;
  // Decoding stops at the first unescaped ']', so the time stamp after it is ignored.
  if (!DecodeEscaped(line, &pos, ']', &key)) return std::nullopt;
  return NormalizeKeyPath(key);
}

// Parses the value name of a value line and the position after "=".
bool ValueName(std::string_view line, std::string* name, size_t* after) {
  size_t pos = 0;
  // "@" names the default value, whose name is empty.
  if (StartsWith(line, "@")) {
    pos = 1;
    name->clear();
  } else if (StartsWith(line, "\"")) {
    pos = 1;
    if (!DecodeEscaped(line, &pos, '"', name)) return false;
  } else {
    return false;
  }
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  // Only spaces or tabs may come between the name and "="; anything else means this is no value
  // line.
  if (pos >= line.size() || line[pos] != '=') return false;
  *after = pos + 1;
  return true;
}

// Bytes of a "hex:" list ("01,02,\" continued on the next lines).
std::optional<std::string> HexBytes(std::string_view list) {
  // Commas, blanks, line ends and continuation backslashes are skipped, so a value spread over
  // lines can be passed whole. Each byte needs exactly two hex digits: "01,ab" gives 0x01 0xAB,
  // and a lone trailing digit fails.
  std::string bytes;
  size_t i = 0;
  while (i < list.size()) {
    char c = list[i];
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= list.size() || HexDigit(c) < 0 || HexDigit(list[i + 1]) < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(HexDigit(c) * 16 + HexDigit(list[i + 1])));
    i += 2;
  }
  return bytes;
}

std::optional<HiveValue> ParseValue(std::string_view rest) {
  HiveValue value;
  // Text after the closing quote is ignored.
  auto quoted = [&](std::string_view body, HiveValue::Type type) -> std::optional<HiveValue> {
    size_t pos = 1;
    if (body.empty() || body[0] != '"' || !DecodeEscaped(body, &pos, '"', &value.data)) {
      return std::nullopt;
    }
    value.type = type;
    return value;
  };
  if (StartsWith(rest, "\"")) return quoted(rest, HiveValue::Type::kString);
  if (StartsWith(rest, "str:")) return quoted(rest.substr(4), HiveValue::Type::kString);
  if (StartsWith(rest, "str(1):")) return quoted(rest.substr(7), HiveValue::Type::kString);
  if (StartsWith(rest, "str(2):")) return quoted(rest.substr(7), HiveValue::Type::kExpandString);
  HiveValue::Type hex_type = HiveValue::Type::kOther;
  size_t list = std::string_view::npos;
  if (StartsWith(rest, "hex(1):")) {
    hex_type = HiveValue::Type::kString;
    list = 7;
  } else if (StartsWith(rest, "hex(2):")) {
    hex_type = HiveValue::Type::kExpandString;
    list = 7;
  }
  if (list != std::string_view::npos) {
    // A string type stored as raw UTF-16LE bytes (Wine writes this when the
    // data is not a well-formed string); it reads up to its first NUL.
    std::optional<std::string> bytes = HexBytes(rest.substr(list));
    if (!bytes) return std::nullopt;
    Utf16Sink sink(&value.data);
    // Bytes pair up little-endian and an odd last byte is ignored: 41,00,42,00 gives "AB".
    for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
      uint32_t unit = static_cast<uint8_t>((*bytes)[i]) |
                      (static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i + 1])) << 8);
      if (unit == 0) break;
      sink.Unit(unit);
    }
    // Flushed here because the sink's destructor would only run after value has already been
    // returned.
    sink.Flush();
    value.type = hex_type;
    return value;
  }
  // Recognised non-string types yield kOther with empty data; any other text is no value.
  if (StartsWith(rest, "dword:") || StartsWith(rest, "hex:") || StartsWith(rest, "hex(") ||
      StartsWith(rest, "str(")) {
    value.type = HiveValue::Type::kOther;
    return value;
  }
  return std::nullopt;
}

}  // namespace

// Drops empty parts, so "\A\\B\" becomes "A\B". Case is kept, and callers upper-case it for
// lookups.
std::string NormalizeKeyPath(std::string_view key) {
  std::string out;
  for (std::string_view part : KeyComponents(key)) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

bool WineHive::HasSignature() const { return StartsWith(text_, kSignature); }

bool WineHive::IsWin64() const {
  for (size_t pos = 0; pos < text_.size();) {
    Line line = LineAt(text_, pos);
    std::string_view content(text_.data() + line.begin, line.end - line.begin);
    // Only the header lines before the first key are searched.
    if (StartsWith(content, "[")) return false;  // the option lines come before any key
    if (content == "#arch=win64") return true;
    pos = line.next;
  }
  return false;
}

const std::unordered_map<std::string, WineHive::Section>& WineHive::SectionIndex() const {
  // Built on the first call and kept until SetString resets it.
  if (section_index_) return *section_index_;
  std::unordered_map<std::string, Section> index;
  Section* current = nullptr;
  for (size_t pos = 0; pos < text_.size();) {
    Line line = LineAt(text_, pos);
    std::string_view content(text_.data() + line.begin, line.end - line.begin);
    // A "[" line that does not parse still ends the previous section but starts none, so the lines
    // under it belong to no section.
    if (!content.empty() && content[0] == '[') {
      if (current) current->end = line.begin;
      current = nullptr;
      if (std::optional<std::string> section_key = SectionKey(content)) {
        // A later header with the same key replaces the earlier entry. The pointer stays valid as
        // the map grows, because unordered_map does not move its elements on rehash.
        current =
            &(index[UpperCaseAscii(*section_key)] = Section{line.begin, line.next, text_.size()});
      }
    }
    pos = line.next;
  }
  section_index_ = std::move(index);
  return *section_index_;
}

std::optional<WineHive::Section> WineHive::FindSection(std::string_view key) const {
  const std::unordered_map<std::string, Section>& index = SectionIndex();
  // Keyed the same way as the index, so "a\b\" finds "[A\\B]".
  const auto found = index.find(UpperCaseAscii(NormalizeKeyPath(key)));
  if (found == index.end()) return std::nullopt;
  return found->second;
}

std::optional<WineHive::ValueLine> WineHive::FindValueLine(const Section& section,
                                                           std::string_view name) const {
  std::optional<ValueLine> found;
  for (size_t pos = section.body; pos < section.end;) {
    Line line = LineAt(text_, pos);
    std::string_view content(text_.data() + line.begin, line.end - line.begin);
    pos = line.next;
    std::string line_name;
    size_t after = 0;
    // Comments, blank lines and "#time=" lines are skipped.
    if (!ValueName(content, &line_name, &after)) continue;
    // Binary values go on over lines that end in a backslash.
    size_t end = line.end;
    std::string_view rest = content.substr(after);
    if (StartsWith(rest, "hex")) {
      Line last = line;
      // A hex value takes in each following line while the current one ends in a backslash, but
      // never past the section's end.
      while (last.end > last.begin && text_[last.end - 1] == '\\' && last.next < section.end) {
        last = LineAt(text_, last.next);
      }
      end = last.end;
      pos = last.next;
    }
    // Names compare ignoring ASCII case, and an empty name matches "@".
    if (!EqualsIgnoringAsciiCase(line_name, name)) continue;
    // Wine keeps the last of repeated values, so the last line counts.
    found =
        ValueLine{line.begin, end,
                  std::string_view(text_.data() + line.begin + after, end - line.begin - after)};
  }
  return found;
}

bool WineHive::HasKey(std::string_view key) const { return FindSection(key).has_value(); }

// Empty when the key, the value or its parse is missing.
std::optional<HiveValue> WineHive::Find(std::string_view key, std::string_view name) const {
  std::optional<Section> section = FindSection(key);
  if (!section) return std::nullopt;
  std::optional<ValueLine> line = FindValueLine(*section, name);
  if (!line) return std::nullopt;
  return ParseValue(line->rest);
}

// Follows the ending of the first line; a text with no newline gets "\n".
std::string WineHive::LineEnd() const {
  size_t newline = text_.find('\n');
  return (newline != std::string::npos && newline > 0 && text_[newline - 1] == '\r') ? "\r\n"
                                                                                     : "\n";
}

void WineHive::SetString(std::string_view key, std::string_view name, std::string_view data,
                         int64_t unix_time) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + string.
  std::string line;
  // An empty name writes the default value "@".
  if (name.empty()) {
    line = "@";
  } else {
    line = "\"";
    line += Escape(name, "\"");
    line += "\"";
  }
  line += "=\"";
  line += Escape(data, "\"");
  line += "\"";
  std::string eol = LineEnd();

  std::optional<Section> section = FindSection(key);
  section_index_.reset();  // every change below moves the sections after it
  if (section) {
    if (std::optional<ValueLine> existing = FindValueLine(*section, name)) {
      // Replaces the whole value, continuation lines included, with one line and keeps its line
      // end.
      text_.replace(existing->begin, existing->end - existing->begin, line);
      return;
    }
    // After the section's last non-blank line, before the blank line that
    // separates it from the next section.
    size_t insert = section->body;
    bool ended = true;
    for (size_t pos = section->body; pos < section->end;) {
      Line current = LineAt(text_, pos);
      if (current.end > current.begin) {
        insert = current.next;
        // next > end exactly when a newline followed this line.
        ended = current.next > current.end;
      }
      pos = current.next;
    }
    // At the end of a text with no final newline, the line end has to go before the new line.
    if (insert == text_.size() && !text_.empty() && text_.back() != '\n') ended = false;
    if (ended) {
      text_.insert(insert, line + eol);
    } else {
      // E.g. a section ending in "@=\"x\"" with no newline gets eol then the line, not the line
      // glued onto it.
      text_.insert(insert, eol + line);
    }
    return;
  }

  // Earlier content must end with a newline before a new header is added.
  if (!text_.empty() && text_.back() != '\n') text_ += eol;
  // FILETIME counts 100 ns units since 1601; unix_time 0 gives 116444736000000000.
  int64_t file_time = (unix_time + kFileTimeEpochOffset) * 10000000;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "] %" PRId64, unix_time);
  char time_line[64];
  // The time line is written in lowercase hex.
  std::snprintf(time_line, sizeof time_line, "#time=%" PRIx64, static_cast<uint64_t>(file_time));
  // The new section goes at the end: header with escaped key and Unix time, the "#time=" line,
  // then the value.
  text_ += eol + "[" + EscapeKeyPath(key) + stamp + eol + time_line + eol + line + eol;
}

}  // namespace vestrak::platform
