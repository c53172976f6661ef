// Read-only views of a mounted file system, kept out of the engine that changes
// it: the names of "-l" / "-ld" and the unpacking of every archive ("-depackfs").
#ifndef VESTRAK_ENGINE_LISTING_FILE_SYSTEM_LISTING_H_
#define VESTRAK_ENGINE_LISTING_FILE_SYSTEM_LISTING_H_

#include <string>
#include <vector>

#include "engine/run/file_system_engine.h"

namespace vestrak {

// Lines "NN    name" for every entry of the open archives of engine's file
// system (all), or only for those whose measured size or compressed state
// disagrees with fifa.fat. Nothing without a mounted file system.
std::vector<std::string> ListFileSystem(const FileSystemEngine& engine, bool all);

// Extracts every entry of every open archive of engine's file system into dir
// (flat, escaped names), never over fifa.fat, an archive or a .bh file of the
// file system; in a dry run reports what it would extract instead. Reports go
// through sink (null: none).
void DepackFileSystem(const FileSystemEngine& engine, const std::string& dir, bool decompress,
                      MessageSink* sink);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_LISTING_FILE_SYSTEM_LISTING_H_
