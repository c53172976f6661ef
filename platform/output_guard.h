// The files an output must never be: every file this process holds open (the
// archives being read or rewritten, the log, ...) and the files given to
// Protect, which a run relies on without holding them open (a file system's
// fifa.fat and .bh files). Files are compared by identity, so no other name,
// letter case or link that reaches one of them gets past.
#ifndef VESTRAK_PLATFORM_OUTPUT_GUARD_H_
#define VESTRAK_PLATFORM_OUTPUT_GUARD_H_

#include <string>
#include <vector>

#include "platform/file.h"

namespace vestrak::platform {

class OutputGuard {
 public:
  // Protects the file that path reaches now, described as what ("fifa.fat of
  // the file system"), for as long as path still reaches it: once the file is
  // replaced or removed, its identity is free for new files and no longer
  // counts. A path that reaches no file adds nothing.
  void Protect(const std::string& path, std::string what);

  // What the file of identity is when an output must not be it: the description
  // given to Protect, or "<name>, a file this run has open"; "" when it may be
  // written. output: the output's own File once it is open (it does not count).
  std::string Conflict(const FileIdentity& identity, const File* output = nullptr) const;

 private:
  struct Protected {
    FileIdentity identity;
    std::string path;
    std::string what;
  };
  std::vector<Protected> protected_;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_OUTPUT_GUARD_H_
