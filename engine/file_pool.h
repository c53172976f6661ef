// Streams on files that a run prepares by the thousand (source files of add and
// replace tasks, temporary copies) but reads only at the very end, when the
// archives are written. The process may hold about a thousand descriptors, so the
// pool keeps at most a fixed number of its files open: opening one more closes
// the least recently used, and a stream whose file was closed reopens it by path
// the next time it is read, written or measured, at the position it remembers.
//
// The first open happens in Open, so a file that cannot be opened fails there
// with the platform's message. A later reopen that fails (the file was removed
// meanwhile) raises the platform's error from the stream operation.
// Single-threaded. Streams may outlive the pool object; they share its state.
#ifndef VESTRAK_ENGINE_FILE_POOL_H_
#define VESTRAK_ENGINE_FILE_POOL_H_

#include <cstddef>
#include <memory>
#include <string>

#include "base/stream.h"
#include "platform/file.h"

namespace vestrak {

class FilePool {
 public:
  // Leaves room, under the usual soft limit of 1,024 descriptors, for the
  // archives of a file system, the mounted BIGs, the log and the system's own.
  static constexpr size_t kDefaultMaxOpen = 256;

  explicit FilePool(size_t max_open = kDefaultMaxOpen);
  ~FilePool();
  FilePool(const FilePool&) = delete;
  FilePool& operator=(const FilePool&) = delete;

  // Opens path with mode and share now; later reopens use reopen_mode (a file
  // first made with kCreateNew is reopened kReadWrite) and the same share.
  std::shared_ptr<Stream> Open(const std::string& path, platform::OpenMode mode,
                               platform::Share share, platform::OpenMode reopen_mode);

  // Number of pooled files open right now.
  size_t open_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_FILE_POOL_H_
