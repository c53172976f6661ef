// The files this process holds open through File, by identity, so that a file
// about to be written can be recognised as one the run is reading whatever name
// reached it. File keeps the registry itself (its constructor and destructor);
// every function is thread-safe.
#ifndef VESTRAK_PLATFORM_OPEN_FILE_REGISTRY_H_
#define VESTRAK_PLATFORM_OPEN_FILE_REGISTRY_H_

#include <optional>
#include <string>

#include "platform/file.h"

namespace vestrak::platform {

void RegisterOpenFile(const File& file);
void UnregisterOpenFile(const File& file);

// The name (File::path) under which a File other than except holds the file of
// identity open, or nothing when none does.
std::optional<std::string> NameOfOpenFile(const FileIdentity& identity,
                                          const File* except = nullptr);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_OPEN_FILE_REGISTRY_H_
