// Undo journals written by hand (layout in formats/undo_journal.h): the one a
// stopped run leaves, or ones the program never writes (damaged, of another
// version), sealed with the trailer that makes them count as complete.
#ifndef VESTRAK_TESTS_SUPPORT_UNDO_JOURNAL_BYTES_H_
#define VESTRAK_TESTS_SUPPORT_UNDO_JOURNAL_BYTES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace vestrak::testing {

inline void PutLe64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// body, then "COMPLETE", its length and its 64-bit FNV-1a hash.
inline Bytes SealUndoJournal(Bytes body) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : body) hash = (hash ^ byte) * 0x100000001B3ull;
  const uint64_t length = body.size();
  for (char c : std::string("COMPLETE")) body.push_back(static_cast<uint8_t>(c));
  PutLe64(body, length);
  PutLe64(body, hash);
  return body;
}

struct SavedBytes {
  uint64_t offset = 0;
  Bytes bytes;
};

// The journal of a batch that takes an archive of length_before bytes to one of
// length_after whose first bytes are head, saving regions first.
inline Bytes MakeUndoJournal(uint64_t length_before, uint64_t length_after, const Bytes& head,
                             const std::vector<SavedBytes>& regions) {
  Bytes body = ToBytes("VTKUNDO2");
  PutLe64(body, length_before);
  PutLe64(body, length_after);
  for (uint64_t n : {uint64_t{regions.size()}, uint64_t{head.size()}}) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  body.insert(body.end(), head.begin(), head.end());
  for (const SavedBytes& region : regions) {
    PutLe64(body, region.offset);
    PutLe64(body, region.bytes.size());
    body.insert(body.end(), region.bytes.begin(), region.bytes.end());
  }
  return SealUndoJournal(std::move(body));
}

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_UNDO_JOURNAL_BYTES_H_
