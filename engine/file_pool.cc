/*
 * Keeps a bounded set of platform files open behind streams that never lose their place. The
 * shared State lists the open PooledFile objects, most recent first; Acquire moves a stream to the
 * front or, when its file was closed, calls MakeRoom to close those at the back and reopens by
 * path. Each stream keeps its own position and seeks before every Read or Write, so closing and
 * reopening stays invisible to callers.
 */
#include "engine/file_pool.h"

#include <list>
#include <utility>

namespace vestrak {

class PooledFile;

struct FilePool::State {
  // A limit of 0 becomes 1; otherwise MakeRoom's loop would never end.
  explicit State(size_t limit) : max_open(limit < 1 ? 1 : limit) {}
  size_t max_open;
  // Open streams, most recently used first.
  std::list<PooledFile*> open;
};

namespace {
using platform::File;
using platform::OpenMode;
using platform::Share;
}  // namespace

class PooledFile : public Stream {
 public:
  PooledFile(std::shared_ptr<FilePool::State> pool, std::string path, OpenMode reopen_mode,
             Share share)
      : pool_(std::move(pool)), path_(std::move(path)), reopen_mode_(reopen_mode), share_(share) {}
  ~PooledFile() override { Release(); }

  // Takes a file opened by the pool as this stream's open file.
  void Adopt(std::unique_ptr<File> file) {
    MakeRoom();
    file_ = std::move(file);
    pool_->open.push_front(this);
    slot_ = pool_->open.begin();
  }

  size_t Read(void* buffer, size_t n) override {
    File& file = Acquire();
    // A reopened file's own position is not the stream's, so every read seeks first.
    file.Seek(position_);
    size_t count = file.Read(buffer, n);
    position_ += count;
    return count;
  }
  size_t ReadAt(uint64_t position, void* buffer, size_t n) const override {
    return const_cast<PooledFile*>(this)->Acquire().ReadAt(position, buffer, n);
  }
  void Write(const void* buffer, size_t n) override {
    File& file = Acquire();
    file.Seek(position_);
    file.Write(buffer, n);
    position_ += n;
  }
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override { return const_cast<PooledFile*>(this)->Acquire().Size(); }
  void SetSize(uint64_t size) override { Acquire().SetSize(size); }
  std::string Name() const override { return path_; }

  // Closes the file (if open) and leaves the pool; the stream stays usable.
  void Release() {
    if (!file_) return;
    pool_->open.erase(slot_);
    file_.reset();
  }

 private:
  File& Acquire() {
    if (file_) {
      // splice moves this node to the front without invalidating slot_: the open list [A, B, C]
      // becomes [C, A, B] when C is used.
      pool_->open.splice(pool_->open.begin(), pool_->open, slot_);
      return *file_;
    }
    MakeRoom();
    // If the reopen throws, file_ stays null and the stream is out of the list, though MakeRoom
    // may already have closed others.
    file_ = File::Open(path_, reopen_mode_, share_);
    pool_->open.push_front(this);
    slot_ = pool_->open.begin();
    return *file_;
  }

  void MakeRoom() {
    while (pool_->open.size() >= pool_->max_open) pool_->open.back()->Release();
  }

  std::shared_ptr<FilePool::State> pool_;
  std::string path_;
  OpenMode reopen_mode_;
  Share share_;
  std::unique_ptr<File> file_;
  std::list<PooledFile*>::iterator slot_;  // valid while file_ is set
  uint64_t position_ = 0;
};

FilePool::FilePool(size_t max_open) : state_(std::make_shared<State>(max_open)) {}

FilePool::~FilePool() = default;

std::shared_ptr<Stream> FilePool::Open(const std::string& path, OpenMode mode, Share share,
                                       OpenMode reopen_mode) {
  // Open before making room, so a failed open closes nothing.
  std::unique_ptr<File> file = File::Open(path, mode, share);
  auto stream = std::make_shared<PooledFile>(state_, path, reopen_mode, share);
  stream->Adopt(std::move(file));
  return stream;
}

size_t FilePool::open_count() const { return state_->open.size(); }

}  // namespace vestrak
