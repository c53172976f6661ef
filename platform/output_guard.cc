#include "platform/output_guard.h"

#include <optional>
#include <utility>

#include "platform/open_file_registry.h"

namespace vestrak::platform {

void OutputGuard::Protect(const std::string& path, std::string what) {
  if (std::optional<FileIdentity> identity = IdentityOf(path)) {
    protected_.push_back({*identity, path, std::move(what)});
  }
}

std::string OutputGuard::Conflict(const FileIdentity& identity, const File* output) const {
  for (const Protected& file : protected_) {
    // An identity is only unique while its file exists: after a rewrite renamed
    // over the protected name, a new output may be given the old file's number.
    // Asking the name again only on a match keeps the common case free of it.
    if (file.identity == identity && IdentityOf(file.path) == identity) return file.what;
  }
  if (std::optional<std::string> name = NameOfOpenFile(identity, output)) {
    return *name + ", a file this run has open";
  }
  return "";
}

}  // namespace vestrak::platform
