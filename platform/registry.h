// String values of the Windows registry. On Windows the real registry (32-bit
// view, read access for reading); on POSIX the hives of the Wine prefix:
// HKEY_LOCAL_MACHINE is $WINEPREFIX/system.reg, HKEY_CURRENT_USER is
// $WINEPREFIX/user.reg (WINEPREFIX defaults to ~/.wine). Key names compare
// without letter case; a key under Software of HKEY_LOCAL_MACHINE is looked up
// under Software\Wow6432Node first.
#ifndef VESTRAK_PLATFORM_REGISTRY_H_
#define VESTRAK_PLATFORM_REGISTRY_H_

#include <optional>
#include <string>

namespace vestrak::platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// The string value (plain or expandable, unexpanded); nullopt when the key or the
// value is missing or cannot be read. An empty value name reads the key's default.
// A value of another type raises vestrak::Error.
std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& key,
                                              const std::string& value_name);

// Writes a plain string value, creating the key when missing. On POSIX the hive
// file is rewritten atomically keeping every other line; a missing hive raises.
void WriteRegistryString(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& data);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_REGISTRY_H_
