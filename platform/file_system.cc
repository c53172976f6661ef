// The parts of file_system.h that are the same on every platform.
#include "platform/file_system.h"

namespace vestrak::platform {

// Both '/' and '\' count on every platform, so user paths may mix them freely.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

namespace {
size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }
}  // namespace

std::string NormalizePath(std::string_view path, bool is_directory) {
  if (path.empty()) return "";
  std::string full = FullPath(path);
  if (full.empty()) return full;
  // An existing directory gets a separator even when is_directory is false, so "/tmp" becomes
  // "/tmp/"; a separator already at the end is not doubled.
  if (is_directory || DirectoryExists(full)) {
    if (!IsSeparator(full.back())) full += kSeparator;
  }
  return full;
}

// Both split at the last '/' or '\': for "a/b\c.txt" the name is "c.txt" and the directory "a/b\",
// separator kept.
std::string FileNamePart(std::string_view path) {
  size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return std::string(path);
  return std::string(path.substr(separator + 1));
}

std::string DirectoryPart(std::string_view path) {
  size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return "";
  return std::string(path.substr(0, separator + 1));
}

}  // namespace vestrak::platform
