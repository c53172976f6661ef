// The 64-bit key under which fifa.fat files an internal file name.
#ifndef VESTRAK_FORMATS_NAME_HASH_H_
#define VESTRAK_FORMATS_NAME_HASH_H_

#include <cstdint>
#include <string_view>

namespace vestrak {

// Hashes the name's bytes exactly as given (no case or separator folding). Three
// long names the games store under "C:/FIFA/pc/obj/compressed/" are first
// replaced by their short forms (exact match), so both spellings share one key.
// Low 32 bits: h = 0x47B8A2, then h = (h + byte) * 33 for each byte, mod 2^32.
// High 32 bits: a weighted byte sum mod 256 taken from the last byte backwards
// (0..255 for any name; 226 for the empty one).
uint64_t NameHash(std::string_view name);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_NAME_HASH_H_
