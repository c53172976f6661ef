/*
 * Maps untrusted FSH entry and image names to portable file names, and maps an exported PNG's name
 * back to the image entry it came from. SafeFileName does the cleaning and TexturePngName builds
 * export names with it. FindImageByFileName reverses this by comparing against both the raw and
 * the cleaned entry names.
 */
#include "engine/textures/texture_names.h"

#include <array>
#include <string_view>

#include "image/fsh_images.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace vestrak {
namespace {

constexpr size_t kMaxNameLength = 120;

bool IsDeviceName(std::string_view stem) {
  static const std::array<std::string_view, 22> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (std::string_view device : kDevices) {
    if (platform::EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  return false;
}

std::string Stem(const std::string& file_name) {
  std::string name = platform::FileNamePart(file_name);
  // Only a trailing ".png", in any case, is cut, and a name that is just ".png" stays whole.
  if (name.size() > 4 && platform::EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".png"))
    name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::string SafeFileName(const std::string& name) {
  std::string safe;
  // The name is cut before it is cleaned, so every byte, multi-byte characters included, counts
  // toward the limit.
  for (char c : name.substr(0, kMaxNameLength)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    safe += plain ? c : '_';
  }
  if (safe.empty()) return "_";
  if (safe[0] == '.') safe[0] = '_';
  // Only the part before the first "." is tested: "con.tga" becomes "_con.tga", while
  // "console.tga" stays as it is.
  if (IsDeviceName(std::string_view(safe).substr(0, safe.find('.')))) safe = "_" + safe;
  return safe;
}

std::string TexturePngName(const std::string& base, const std::string& image) {
  return base + "__" + SafeFileName(image) + ".png";
}

std::optional<size_t> FindImageByFileName(const FshFile& file, const std::string& file_name) {
  const std::string stem = Stem(file_name);
  const size_t split = stem.rfind("__");
  // For "kits__face_01.png" the wanted part is "face_01", which also finds an entry named "face
  // 01" through its SafeFileName.
  const std::string wanted = split == std::string::npos ? stem : stem.substr(split + 2);
  for (size_t index = 0; index < file.entries.size(); ++index) {
    const FshEntry& entry = file.entries[index];
    if (!IsFshImageEntry(entry)) continue;
    if (platform::EqualsIgnoringAsciiCase(entry.name, wanted) ||
        platform::EqualsIgnoringAsciiCase(SafeFileName(entry.name), wanted))
      return index;
  }
  return std::nullopt;
}

}  // namespace vestrak
