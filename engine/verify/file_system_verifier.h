// --verify: is an installation whole? Checks a file system (fifa.fat, every
// archive it names and their .bh files) or one BIG archive, reading everything
// once, and returns what it found (verify_report.h). The archives are read one
// after the other, each front to back (archive_verifier.h), while the pool
// decodes; then fifa.fat and the .bh files are compared with what -fix would
// write from those archives (index_verifier.h).
//
// Reads only: nothing is created, changed, repaired, locked or deleted, not
// even what a stopped run left behind (that is reported instead). Damage in
// any file is a problem in the report, never an exception; what raises is the
// unexpected (out of memory, a job's failure rethrown by the pool).
#ifndef VESTRAK_ENGINE_VERIFY_FILE_SYSTEM_VERIFIER_H_
#define VESTRAK_ENGINE_VERIFY_FILE_SYSTEM_VERIFIER_H_

#include <string>

#include "base/thread_pool.h"
#include "engine/verify/verify_report.h"

namespace vestrak {

// fs_dir holds fifa.fat and ends with a separator.
VerifyReport VerifyFileSystem(const std::string& fs_dir, ThreadPool& pool);
// One BIG archive on its own: header, directory, entries, content.
VerifyReport VerifyBigFile(const std::string& path, ThreadPool& pool);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_VERIFY_FILE_SYSTEM_VERIFIER_H_
