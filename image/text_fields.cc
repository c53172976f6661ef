/*
 * Splits FSH record texts into fields and joins them back; StampHash uses both to replace a
 * record's last field.
 */
#include "image/text_fields.h"

#include <algorithm>

namespace vestrak {

std::vector<std::string> SplitTextFields(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> fields;
  std::string field;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      // The closing quote falls through to be appended: 'a,"b,c",d' gives a, "b,c" and d.
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',' || c == '\r' || c == '\n') {
      if (!field.empty()) fields.push_back(std::move(field));
      field.clear();
      continue;
    }
    field += c;
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

std::string RebuildTextFields(std::vector<std::string> fields, const std::string& last_field) {
  // On an empty vector back() is undefined behaviour, which is why fields must not be empty.
  fields.back() = last_field;
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ',';
    text += fields[i];
  }
  // Spaces inside quoted parts and inside last_field go too.
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace vestrak
