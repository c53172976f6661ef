// The registry on POSIX: the text hives of the Wine prefix (see wine_hive.h).
#include <time.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/posix_support.h"
#include "platform/registry.h"
#include "platform/wine_hive.h"

namespace vestrak::platform {

namespace {

std::string HivePath(RegistryRoot root) {
  return WinePrefix() + (root == RegistryRoot::kLocalMachine ? "/system.reg" : "/user.reg");
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The key paths to try, in order. A 32-bit program on a 64-bit Windows sees
// HKLM\Software through Software\Wow6432Node, so that one comes first.
std::vector<std::string> KeyCandidates(RegistryRoot root, const std::string& key) {
  std::string path = NormalizeKeyPath(key);
  std::vector<std::string> candidates;
  if (root == RegistryRoot::kLocalMachine) {
    size_t slash = path.find('\\');
    std::string_view first = std::string_view(path).substr(0, slash);
    std::string_view rest =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
    std::string_view second = rest.substr(0, rest.find('\\'));
    if (EqualsIgnoringAsciiCase(first, "Software") &&
        !EqualsIgnoringAsciiCase(second, "Wow6432Node")) {
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\\" + string.
      std::string redirected(first);
      redirected += "\\Wow6432Node";
      if (!rest.empty()) {
        redirected += '\\';
        redirected += rest;
      }
      candidates.push_back(redirected);
    }
  }
  candidates.push_back(path);
  return candidates;
}

// Real hives are a few megabytes; anything far larger is not one, and is not
// worth holding in memory.
constexpr uint64_t kMaxHiveSize = 256 << 20;

std::string ReadHive(const std::string& path) {
  std::unique_ptr<File> file = File::Open(path, OpenMode::kRead);
  if (file->Size() > kMaxHiveSize) throw Error("registry: " + path + ": too large for a hive");
  std::vector<uint8_t> data = file->ReadAll();
  return std::string(data.begin(), data.end());
}

// The hive of path as last read, with its section index: start-up looks up
// several values, and each look-up through a new hive would index all of it
// again. The file is read every time (a quick copy) and its text compared, so
// a hive changed in the meantime is never answered from the old one.
std::shared_ptr<const WineHive> CurrentHive(const std::string& path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const WineHive>> hives;
  std::string text = ReadHive(path);
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<const WineHive>& hive = hives[path];
  if (!hive || hive->text() != text) hive = std::make_shared<const WineHive>(std::move(text));
  return hive;
}

}  // namespace

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  std::shared_ptr<const WineHive> hive;
  try {
    hive = CurrentHive(HivePath(root));
  } catch (const Error&) {
    return std::nullopt;  // a hive that cannot be read holds no key for us
  }
  for (const std::string& candidate : KeyCandidates(root, key)) {
    std::optional<HiveValue> value = hive->Find(candidate, value_name);
    if (!value) continue;
    if (value->type == HiveValue::Type::kOther) {
      throw Error(std::string("registry: ") + RootName(root) + "\\" + key + "\\" + value_name +
                  ": value is not a string");
    }
    return value->data;
  }
  return std::nullopt;
}

void WriteRegistryString(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& data) {
  std::string path = HivePath(root);
  WineHive hive(ReadHive(path));
  if (!hive.HasSignature()) throw Error("registry: " + path + ": not a Wine registry file");
  std::vector<std::string> candidates = KeyCandidates(root, key);
  std::string target;
  for (const std::string& candidate : candidates) {
    if (hive.HasKey(candidate)) {
      target = candidate;
      break;
    }
  }
  if (target.empty()) {
    // A new key goes where this program, 32-bit on Windows, would create it.
    target = (candidates.size() > 1 && hive.IsWin64()) ? candidates.front() : candidates.back();
  }
  if (target.empty()) throw Error(std::string("registry: ") + RootName(root) + ": empty key path");
  hive.SetString(target, value_name, data, static_cast<int64_t>(::time(nullptr)));
  WriteFileAtomically(path, hive.text().data(), hive.text().size());
}

}  // namespace vestrak::platform
