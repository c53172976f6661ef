#include "platform/output_guard.h"

#include "platform/open_file_registry.h"

namespace vestrak::platform {

void OutputGuard::Protect(const std::string& path, std::string what) {
  if (std::optional<FileIdentity> identity = IdentityOf(path)) {
    protected_.emplace_back(*identity, std::move(what));
  }
}

std::string OutputGuard::Conflict(const FileIdentity& identity, const File* output) const {
  for (const auto& [file, what] : protected_) {
    if (file == identity) return what;
  }
  if (std::optional<std::string> name = NameOfOpenFile(identity, output)) {
    return *name + ", a file this run has open";
  }
  return "";
}

}  // namespace vestrak::platform
