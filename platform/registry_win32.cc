// The real registry, in the 32-bit view where the games register themselves
// (on 64-bit Windows that is HKEY_LOCAL_MACHINE\Software\Wow6432Node). Reading
// asks for read access only, so it works without administrator rights.
#include <vector>

#include "base/error.h"
#include "platform/registry.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string KeyName(RegistryRoot root, const std::string& key) {
  return std::string(root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE\\"
                                                         : "HKEY_CURRENT_USER\\") +
         key;
}

class ScopedKey {
 public:
  ScopedKey() = default;
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ~ScopedKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// The value from one view of the registry; nullopt when the key or the value is
// missing or cannot be read.
std::optional<std::string> ReadFromView(RegistryRoot root, const std::string& key,
                                        const std::string& value_name, REGSAM view) {
  ScopedKey handle;
  if (::RegOpenKeyExA(RootKey(root), key.c_str(), 0, KEY_READ | view, handle.out()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<char> data;
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    LONG status =
        ::RegQueryValueExA(handle.get(), value_name.c_str(), nullptr, &type,
                           data.empty() ? nullptr : reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
      throw Error("registry: " + KeyName(root, key) + "\\" + value_name +
                  ": value is not a string");
    }
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && data.empty() && size != 0)) {
      // The value may grow between the two calls; ask again with its new size.
      data.resize(size + 1);
      continue;
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Stored strings need not carry their terminator, or may carry several.
    std::string text(data.data(), data.empty() ? 0 : size);
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
  }
}

}  // namespace

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  std::optional<std::string> value = ReadFromView(root, key, value_name, KEY_WOW64_32KEY);
  // Like the Wine-prefix reader, a value found only in the 64-bit view counts
  // too; 32-bit Windows has one view and ignores the flag.
  if (!value) value = ReadFromView(root, key, value_name, KEY_WOW64_64KEY);
  return value;
}

void WriteRegistryString(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& data) {
  ScopedKey handle;
  LONG status = ::RegCreateKeyExA(RootKey(root), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, handle.out(), nullptr);
  if (status != ERROR_SUCCESS) {
    ThrowWindowsError("registry", KeyName(root, key), static_cast<DWORD>(status));
  }
  // REG_SZ data is stored with its terminator.
  status = ::RegSetValueExA(handle.get(), value_name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>(data.size() + 1));
  if (status != ERROR_SUCCESS) {
    ThrowWindowsError("registry", KeyName(root, key) + "\\" + value_name,
                      static_cast<DWORD>(status));
  }
}

}  // namespace vestrak::platform
