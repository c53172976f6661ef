#include "platform/open_file_registry.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace vestrak::platform {

namespace {

struct IdentityHash {
  size_t operator()(const FileIdentity& identity) const {
    return std::hash<uint64_t>()(identity.index) ^ (std::hash<uint64_t>()(identity.volume) << 1);
  }
};

struct Registry {
  std::mutex mutex;
  // A file opened through several File objects has one element per object.
  std::unordered_map<FileIdentity, std::vector<const File*>, IdentityHash> open;
};

// Never destroyed: a File closed during static destruction still finds it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void RegisterOpenFile(const File& file) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.open[file.Identity()].push_back(&file);
}

void UnregisterOpenFile(const File& file) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.open.find(file.Identity());
  if (found == registry.open.end()) return;
  std::vector<const File*>& holders = found->second;
  std::erase(holders, &file);
  if (holders.empty()) registry.open.erase(found);
}

std::optional<std::string> NameOfOpenFile(const FileIdentity& identity, const File* except) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.open.find(identity);
  if (found == registry.open.end()) return std::nullopt;
  // A holder's path is safe to read here: its destructor unregisters it under
  // this lock before its members go.
  for (const File* holder : found->second) {
    if (holder != except) return holder->path();
  }
  return std::nullopt;
}

}  // namespace vestrak::platform
