// The parts of ReplacementFile that are the same on every platform, and
// WriteFileAtomically, which is one ReplacementFile.
#include "platform/replacement_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace vestrak::platform {

std::string UniqueFileName(std::string_view stem) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%016llx.tmp",
                static_cast<unsigned long long>(SystemRandom64()));
  return std::string(stem) + suffix;
}

bool IsUniqueFileName(std::string_view name, std::string_view stem) {
  constexpr size_t kDigits = 16;
  constexpr std::string_view kExtension = ".tmp";
  if (name.size() != stem.size() + 1 + kDigits + kExtension.size()) return false;
  if (!EqualsIgnoringAsciiCase(name.substr(0, stem.size()), stem) || name[stem.size()] != '-') {
    return false;
  }
  std::string_view digits = name.substr(stem.size() + 1, kDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - kExtension.size()), kExtension);
}

ReplacementFile::~ReplacementFile() { Discard(); }

int RemoveStaleReplacementFiles(const std::string& dir) {
  std::string folder = dir;
  if (!folder.empty() && !IsSeparator(folder.back())) folder += kSeparator;
  int removed = 0;
  // TryDeleteFile refuses a file that a live run holds, which is all that
  // tells its file apart from a dead run's.
  for (const std::string& name : FindFiles(folder + std::string(kReplacementFileStem) + "-*")) {
    if (IsUniqueFileName(name, kReplacementFileStem) && TryDeleteFile(folder + name)) ++removed;
  }
  return removed;
}

void ReplacementFile::CommitContent(const void* data, size_t size) {
  file_->Seek(0);
  file_->Write(data, size);
  file_->SetSize(size);
  Commit();
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  ReplacementFile(path, "write").CommitContent(data, size);
}

}  // namespace vestrak::platform
