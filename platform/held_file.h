// New files that are held from the moment they exist, so that a clean-up in
// another process can tell them apart from the leftovers of a run that died:
// TryDeleteFile refuses a held file, and nothing else tells the two apart.
#ifndef VESTRAK_PLATFORM_HELD_FILE_H_
#define VESTRAK_PLATFORM_HELD_FILE_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/file.h"

namespace vestrak::platform {

// Creates a new file in directory ("" = the current one, else ending with a
// separator) under the first name from make_name that is free, and returns it
// open for reading and writing and held until it is closed (an exclusive flock
// on POSIX, taken before any other process can have locked it; no sharing,
// with delete access, on Windows). Never follows a link, never opens a file
// that exists. Raises vestrak::Error "create temporary file: <message_folder>:
// <system text>; the folder must allow new files" when no file can be created.
std::unique_ptr<File> CreateHeldFile(const std::string& directory,
                                     const std::function<std::string()>& make_name,
                                     const std::string& message_folder);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_HELD_FILE_H_
