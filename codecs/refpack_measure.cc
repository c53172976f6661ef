#include "codecs/refpack_measure.h"

#include <algorithm>

#include "base/byte_order.h"
#include "codecs/refpack_command_steps.h"
#include "codecs/refpack_copy_codes.h"
#include "codecs/refpack_format.h"

namespace vestrak {

using namespace refpack;

namespace {

// Positions of command steps worked out at a time, as in the decoder.
constexpr size_t kCheckBlock = 128;
// Input kept behind the fast walk's commands: the longest command with its
// literals, and the step table's reads past a block.
constexpr size_t kCheckInputRoom = 1 + kMaxLiteralRun + kStepGroup + 1;

// The walk over a stream far from its input's end, where the time goes. The
// next command's position comes from the step table, a load and an add, and the
// fields come from tables without branches. The checks are gathered and looked
// at once per block, which is enough because the output only grows. The walk
// stops before the end command or the end of the fast region, leaving at and
// produced for the exact walk.
class FastWalk {
 public:
  FastWalk(const uint8_t* data, size_t size)
      : data_(data),
        fast_end_(size >= kHeaderSize + kCheckInputRoom ? size - kCheckInputRoom : 0),
        declared_((size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4]) {}

  // Walks one command; false once there is nothing more to walk here.
  bool Step() {
    if (k_ >= block_ && !NextBlock()) return false;
    const uint32_t w = LoadLittleEndian32(begin_ + k_);
    const uint32_t b0 = w & 0xFF;
    if (b0 >= kEnd) {
      CloseBlock();
      running_ = false;
      return false;
    }
    const CopyCodes& codes = kCopyCodes;
    const size_t step = steps_[k_];
    const size_t far = (ByteSwap32(w) >> 8) & codes.dist_mask[b0];
    const size_t dist = codes.dist[b0] + IfShort(w, (w >> 8) & 0xFF, far);
    const size_t len = codes.len[b0] + ((w >> 24) & codes.len_mask[b0]);
    const size_t lit = step - codes.size[b0];
    // A literal run has distance 0, so only copies can fail here.
    bad_ |= dist > produced_ + lit;
    produced_ += lit + len;
    k_ += step;
    return true;
  }

  bool damaged() const { return damaged_; }
  size_t at() const { return at_; }
  size_t produced() const { return produced_; }
  size_t declared() const { return declared_; }

 private:
  // Moves at_ past the commands walked and looks at their gathered checks.
  void CloseBlock() {
    at_ += k_;
    k_ = 0;
    block_ = 0;
    damaged_ = bad_ || produced_ > declared_;
  }

  // Closes the block walked so far and works out the next one's steps.
  bool NextBlock() {
    if (!running_) return false;
    CloseBlock();
    if (damaged_ || at_ >= fast_end_) {
      running_ = false;
      return false;
    }
    block_ = std::min(fast_end_ - at_, kCheckBlock);
    begin_ = data_ + at_;
    CommandSteps(begin_, block_, steps_);
    return true;
  }

  const uint8_t* const data_;
  const size_t fast_end_;
  const size_t declared_;
  const uint8_t* begin_ = nullptr;  // data_ + at_ while a block is walked
  size_t at_ = kHeaderSize;
  size_t k_ = 0;
  size_t block_ = 0;
  size_t produced_ = 0;
  bool bad_ = false;
  bool damaged_ = false;
  bool running_ = true;
  alignas(16) uint8_t steps_[kCheckBlock];
};

// The rest of a stream from at, command by command with every check in place:
// the last commands before the input's end, and the end command.
bool CheckExactly(const uint8_t* data, size_t size, size_t declared, size_t at, size_t produced) {
  while (at < size) {
    const uint8_t* ip = data + at;
    const size_t available = size - at;
    const size_t b0 = ip[0];
    size_t command, lit, len, dist;
    if (b0 < kMediumCopy) {
      command = 2;
      if (available < command) return false;
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
    } else if (b0 < kLongCopy) {
      command = 3;
      if (available < command) return false;
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
    } else if (b0 < kLiteralRun) {
      command = 4;
      if (available < command) return false;
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
    } else if (b0 < kEnd) {
      lit = ((b0 & 0x1F) + 1) * 4;
      if (available - 1 < lit || declared - produced < lit) return false;
      produced += lit;
      at += 1 + lit;
      continue;
    } else {
      // The end command: its literals count only while output is missing, and
      // whatever follows it is not read.
      lit = b0 & 3;
      if (produced < declared && lit > 0) {
        if (available - 1 < lit || declared - produced < lit) return false;
        produced += lit;
      }
      return produced == declared;
    }
    if (available - command < lit || declared - produced < lit + len) return false;
    if (dist > produced + lit) return false;
    produced += lit + len;
    at += command + lit;
  }
  return produced == declared;
}

}  // namespace

std::optional<uint64_t> RefPackProducedSize(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) return std::nullopt;
  uint64_t produced = 0;
  size_t at = kHeaderSize;
  while (at < size) {
    const uint8_t* ip = data + at;
    const size_t available = size - at;
    const size_t b0 = ip[0];
    size_t command, lit, len = 0, dist = 0;
    if (b0 < kMediumCopy) {
      command = 2;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
    } else if (b0 < kLongCopy) {
      command = 3;
      if (available < command) return std::nullopt;
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
    } else if (b0 < kLiteralRun) {
      command = 4;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
    } else {
      command = 1;
      lit = b0 < kEnd ? ((b0 & 0x1F) + 1) * 4 : b0 & 3;
    }
    if (available - command < lit) return std::nullopt;
    produced += lit;
    if (dist > produced) return std::nullopt;
    produced += len;
    at += command + lit;
    if (b0 >= kEnd) break;
  }
  return produced;
}

bool RefPackDecodesCleanly(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) return false;
  FastWalk walk(data, size);
  while (walk.Step()) {
  }
  return !walk.damaged() && CheckExactly(data, size, walk.declared(), walk.at(), walk.produced());
}

}  // namespace vestrak
