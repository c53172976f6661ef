// Writes a buffer to a file while the buffer is still being filled front to
// back: each stretch found final is written, and the system is asked to start
// putting it on the disk, so that the flush at the end has little left to wait
// for. With a thread of its own the writing also overlaps the filling.
//
//   PrefixWriter writer(file, buffer, threaded);
//   ... fill buffer; writer.WriteUpTo(filled); ...
//   writer.Finish(size);  // raises the first write error
#ifndef VESTRAK_PLATFORM_PREFIX_WRITER_H_
#define VESTRAK_PLATFORM_PREFIX_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace vestrak::platform {

class PrefixWriter {
 public:
  // Writes data to file (neither owned; both outlive this object) from the
  // file's start; on a thread of its own when threaded, else in WriteUpTo.
  PrefixWriter(File& file, const uint8_t* data, bool threaded);
  // Stops the thread; what was not written by then stays unwritten.
  ~PrefixWriter();
  PrefixWriter(const PrefixWriter&) = delete;
  PrefixWriter& operator=(const PrefixWriter&) = delete;

  // The first n bytes of data are final and will not change.
  void WriteUpTo(size_t n);
  // Writes whatever of the first n bytes is not written yet and returns once
  // all are; raises the first write error met on the way.
  void Finish(size_t n);

 private:
  void WriteStretch(size_t end);  // from written_ to end
  void Run();

  File& file_;
  const uint8_t* const data_;
  size_t written_ = 0;  // touched only by the writing side
  std::mutex mutex_;
  std::condition_variable more_;
  size_t final_ = 0;
  bool finishing_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_PREFIX_WRITER_H_
