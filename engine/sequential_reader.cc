/*
 * Serves Read and Hold from one current chunk that NextChunk moves front to back, with start_ and
 * filled_ marking which stream bytes it holds. Each chunk is counted against a shared ChunkStore.
 * Hold hands out shares of chunk_, and a chunk is counted back only when its last share goes, so
 * reading on blocks once max_chunks are held. Open files get their chunks from MapChunk; other
 * streams get pooled buffers filled by ReadAt.
 */
#include "engine/sequential_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/file_content.h"

namespace vestrak {

void SequentialReader::ChunkStore::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Blocks while max_chunks_ chunks are still held by someone; Give wakes one waiter.
  returned_.wait(lock, [this] { return out_ < max_chunks_; });
  ++out_;
}

std::unique_ptr<uint8_t[]> SequentialReader::ChunkStore::Take() {
  // Enter takes and releases the lock itself, so the lock is taken again here. Every buffer made
  // here is chunk_ bytes, so any free one fits.
  Enter();
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) return std::unique_ptr<uint8_t[]>(new uint8_t[chunk_]);
  std::unique_ptr<uint8_t[]> buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void SequentialReader::ChunkStore::Give(uint8_t* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null comes from mapped chunks, whose memory is not pooled; for them only the count goes
    // back.
    if (buffer != nullptr) free_.emplace_back(buffer);
    --out_;
  }
  returned_.notify_one();
}

// Zero sizes are raised to one: a zero max_chunks would make Enter wait forever, and a zero chunk
// would end reading at once.
SequentialReader::SequentialReader(const Stream& stream, size_t chunk, size_t max_chunks)
    : stream_(stream),
      chunk_size_(std::max<size_t>(chunk, 1)),
      store_(std::make_shared<ChunkStore>(chunk_size_, std::max<size_t>(max_chunks, 1))) {}

SequentialReader::SequentialReader(const platform::File& file, size_t chunk, size_t max_chunks)
    : SequentialReader(static_cast<const Stream&>(file), chunk, max_chunks) {
  file_ = &file;
  // The size is taken once here, and MapChunk never maps past it, so bytes the file gains later
  // are not read.
  file_size_ = file.Size();
}

void SequentialReader::MapChunk() {
  // With chunk_size_ 4096, file_size_ 10000 and start_ 8192, this maps the last 1808 bytes.
  const size_t size = static_cast<size_t>(
      std::min<uint64_t>(chunk_size_, file_size_ > start_ ? file_size_ - start_ : 0));
  if (size == 0) return;  // the end
  std::shared_ptr<ChunkStore> store = store_;
  // Counted before mapping, so a map that fails must count it back before rethrowing.
  store->Enter();
  std::unique_ptr<platform::FileContent> content;
  try {
    // A chunk the system will not map is read into memory of its own.
    content = std::make_unique<platform::FileContent>(*file_, start_, size);
  } catch (...) {
    store->Give(nullptr);
    throw;
  }
  const uint8_t* data = content->data();
  filled_ = content->size();
  // The deleter owns the content and holds the store, so the mapping stays valid and the store
  // alive while any share of chunk_ exists, even after the reader is gone.
  chunk_ = std::shared_ptr<const uint8_t>(data, [store, held = content.release()](const uint8_t*) {
    delete held;
    store->Give(nullptr);
  });
}

bool SequentialReader::NextChunk() {
  // filled_ is zero before the first chunk, so the first call starts at offset 0.
  start_ += filled_;
  filled_ = 0;
  // The chunk read last goes back to the store once nobody holds a share of it;
  // reading into a buffer still shared would change bytes others are reading.
  chunk_.reset();
  if (file_ != nullptr) {
    MapChunk();
    return filled_ > 0;
  }
  std::shared_ptr<ChunkStore> store = store_;
  // The deleter puts the buffer on the store's free list once the last share goes, where Take
  // finds it for a later chunk.
  std::shared_ptr<uint8_t> buffer(store->Take().release(),
                                  [store](uint8_t* taken) { store->Give(taken); });
  // A short read marks the end of the stream; zero bytes make NextChunk return false, with the
  // buffer counted out until chunk_ is reset.
  filled_ = stream_.ReadAt(start_, buffer.get(), chunk_size_);
  chunk_ = std::move(buffer);
  return filled_ > 0;
}

size_t SequentialReader::Read(uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    // A stretch that begins behind the current chunk is read straight from the stream, outside the
    // chunks.
    if (at < start_) return done + stream_.ReadAt(at, out + done, n - done);
    if (at >= start_ + filled_) {
      if (!NextChunk()) break;
      continue;
    }
    // With 4096-byte chunks, Read(4000, out, 200) copies 96 bytes from the first chunk; then
    // NextChunk moves start_ to 4096 and the next pass copies the other 104.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, start_ + filled_ - at));
    std::memcpy(out + done, chunk_.get() + (at - start_), take);
    done += take;
  }
  return done;
}

HeldBytes SequentialReader::Hold(uint64_t offset, size_t n) {
  // Chunks before the offset are read through, not skipped.
  while (offset >= start_ + filled_) {
    if (!NextChunk()) return {};
  }
  if (offset >= start_ && offset + n <= start_ + filled_) {
    // Aliasing share: it points into the chunk but keeps the whole chunk, and its count in the
    // store, alive.
    return {std::shared_ptr<const uint8_t>(chunk_, chunk_.get() + (offset - start_)), n};
  }
  // Not zeroed first: Read fills every byte the stream holds.
  std::shared_ptr<uint8_t> copy(new uint8_t[n], std::default_delete<uint8_t[]>());
  // Covers stretches that cross a chunk edge or begin behind the chunk; got is below n only where
  // the stream ends.
  const size_t got = Read(offset, copy.get(), n);
  return {std::move(copy), got};
}

void SequentialReader::ReadToEnd() {
  while (NextChunk()) {
  }
}

}  // namespace vestrak
