// Command sizes for every byte of a stretch of compressed data: steps[k] is how
// far the stream moves on if a command starts at p[k], command bytes and
// literals together (copy forms 2-4 + 0-3, literal runs 5-113; the end command
// gets a value that means nothing). The decoder looks its way from one command
// to the next up in this table, a load and an add, instead of working each
// position out from the command's bytes, which takes twice as long and lies on
// the path every command waits for. SSE2 where the target has it (every x86-64),
// a byte-wise form elsewhere; both give the same steps.
#ifndef VESTRAK_CODECS_REFPACK_COMMAND_STEPS_H_
#define VESTRAK_CODECS_REFPACK_COMMAND_STEPS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestrak::refpack {

// Both forms fill steps in whole groups of this many positions.
constexpr size_t kStepGroup = 16;

// The step of a command whose first two bytes are b0 and b1.
constexpr uint8_t CommandStep(uint8_t b0, uint8_t b1) {
  if (b0 < 0x80) return static_cast<uint8_t>(2 + (b0 & 3));   // short copy
  if (b0 < 0xC0) return static_cast<uint8_t>(3 + (b1 >> 6));  // medium copy
  if (b0 < 0xE0) return static_cast<uint8_t>(4 + (b0 & 3));   // long copy
  return static_cast<uint8_t>(1 + ((b0 & 0x1F) + 1) * 4);     // literal run
}

// Fills steps[0 .. n rounded up to kStepGroup); reads p[0 .. that + 1).
inline void CommandStepsPortable(const uint8_t* p, size_t n, uint8_t* steps) {
  for (size_t k = 0; k < n; k += kStepGroup) {
    for (size_t j = k; j < k + kStepGroup; ++j) steps[j] = CommandStep(p[j], p[j + 1]);
  }
}

#if defined(__SSE2__)
// The forms by signed byte value: short 0..127, medium -128..-65, long -64..-33,
// literal run and end -32..-1.
inline void CommandStepsSse2(const uint8_t* p, size_t n, uint8_t* steps) {
  const __m128i three = _mm_set1_epi8(3);
  for (size_t k = 0; k < n; k += kStepGroup) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    const __m128i is_short = _mm_cmpgt_epi8(b0, _mm_set1_epi8(-1));
    const __m128i is_medium = _mm_cmpgt_epi8(_mm_set1_epi8(-64), b0);
    const __m128i is_run = _mm_andnot_si128(is_short, _mm_cmpgt_epi8(b0, _mm_set1_epi8(-33)));
    // Short 2 + ll, long 4 + ll: the 2 more for anything neither short nor medium.
    const __m128i long_extra =
        _mm_andnot_si128(_mm_or_si128(is_short, is_medium), _mm_set1_epi8(2));
    const __m128i short_or_long =
        _mm_add_epi8(_mm_add_epi8(_mm_and_si128(b0, three), _mm_set1_epi8(2)), long_extra);
    // b1 >> 6 per byte: the 16-bit shift pulls the neighbour's bits in above bit
    // 1, and the mask drops them.
    const __m128i medium = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(b1, 6), three), three);
    const __m128i run =
        _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(b0, 2), _mm_set1_epi8(0x7C)), _mm_set1_epi8(5));
    __m128i step =
        _mm_or_si128(_mm_and_si128(is_medium, medium), _mm_andnot_si128(is_medium, short_or_long));
    step = _mm_or_si128(_mm_and_si128(is_run, run), _mm_andnot_si128(is_run, step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + k), step);
  }
}
#endif

inline void CommandSteps(const uint8_t* p, size_t n, uint8_t* steps) {
#if defined(__SSE2__)
  CommandStepsSse2(p, n, steps);
#else
  CommandStepsPortable(p, n, steps);
#endif
}

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_COMMAND_STEPS_H_
