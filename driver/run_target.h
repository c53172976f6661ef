// What the path an operation is given names: a file system (a folder that holds
// fifa.fat), a BIG archive (any other existing file) or nothing. Every operation
// that takes either form asks here.
#ifndef VESTRAK_DRIVER_RUN_TARGET_H_
#define VESTRAK_DRIVER_RUN_TARGET_H_

#include <string>

namespace vestrak {

enum class TargetKind { kFileSystem, kBigArchive, kNothing };

// target is a normalized path; a folder carries its trailing separator.
TargetKind ResolveTarget(const std::string& target);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_TARGET_H_
