/*
 * Tests RefPackDecompress against streams hand-built with StreamBuilder, whose expected() output
 * it must reproduce exactly, and against damaged streams, whose errors must name the input and the
 * damage. Decode passes a name that every damage message starts with, DecodeError turns a thrown
 * Error into its text, and Seq makes runs of distinct bytes so that misplaced copies show up. The
 * last tests cut and randomly change real compressed streams and compare the results with
 * ReferenceDecompress, the plain one-byte-at-a-time decoder.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "bench/refpack_test_data.h"
#include "codecs/codec_test_util.h"
#include "codecs/refpack.h"
#include "codecs/refpack_reference.h"

namespace vestrak::testing {
namespace {

// what is the name messages start with; NamesTheDamage relies on the default test.dat.
Bytes Decode(const Bytes& stream, const std::string& what = "test.dat") {
  return RefPackDecompress(stream.data(), stream.size(), what);
}

// Only Error is caught, and a decode that succeeds yields "(no error)", which contains none of the
// expected phrases, so the checks fail.
std::string DecodeError(const Bytes& stream) {
  try {
    Decode(stream);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// The values are consecutive from first and wrap past 255, so Seq(3, 'A') is "ABC".
Bytes Seq(size_t n, uint8_t first = 'a') {
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(first + k);
  return b;
}

TEST(RefPackDecoderTest, DecodesEveryCommandForm) {
  StreamBuilder b;
  // After "abcdefgh", the first short copy repeats "abc" from distance 8, and the next adds "ABC"
  // and reaches back 14 bytes, to position 0.
  b.Literals(Seq(8))
      .ShortCopy({}, 8, 3)  // no literals
      .ShortCopy(Seq(3, 'A'), 14, 10)
      .MediumCopy(Seq(1, 'X'), 20, 4)
      .MediumCopy({}, 3, 67)  // overlapping
      .LongCopy(Seq(2, '0'), 50, 5)
      .LongCopy({}, 7, 1028)
      .Literals(Seq(112, 0x20))
      .End(Seq(3, 'x'));
  EXPECT_EQ(Decode(b.Build()), b.expected());
}

TEST(RefPackDecoderTest, EndCommandCarriesZeroToThreeLiterals) {
  for (size_t n = 0; n <= 3; ++n) {
    StreamBuilder b;
    b.Literals(Seq(4)).End(Seq(n, 'p'));
    EXPECT_EQ(Decode(b.Build()), b.expected()) << n;
  }
}

TEST(RefPackDecoderTest, ReachesTheLargestDistanceOfEachForm) {
  // Fill with copies of distance 1 up to the distance, then reach back exactly to
  // the first bytes with the form's largest distance.
  struct Case {
    Command::Form form;
    size_t dist;
  };
  for (Case c :
       {Case{Command::kShort, 1024}, Case{Command::kMedium, 16384}, Case{Command::kLong, 131072}}) {
    StreamBuilder b;
    b.Literals(ToBytes("ABCDEFGH"));
    while (b.expected().size() + 1028 < c.dist) b.LongCopy({}, 1, 1028);
    // Distance-1 copies of at most 1028 bytes repeat 'H' until the output is exactly dist bytes
    // long; for the short case 8 + 1016 = 1024, so the loop never runs.
    b.LongCopy({}, 1, c.dist - b.expected().size());
    if (c.form == Command::kShort) b.ShortCopy({}, c.dist, 5);
    if (c.form == Command::kMedium) b.MediumCopy({}, c.dist, 5);
    if (c.form == Command::kLong) b.LongCopy({}, c.dist, 5);
    // The final 5-byte copy then starts at byte 0, which the last check confirms as "ABCDE".
    Bytes out = Decode(b.End().Build());
    ASSERT_EQ(out, b.expected()) << c.dist;
    EXPECT_EQ(Bytes(out.end() - 5, out.end()), ToBytes("ABCDE")) << c.dist;
  }
}

TEST(RefPackDecoderTest, ChecksDistancesAlsoFarFromTheBufferEnds) {
  // Copies between long stretches of literals, where the decoder runs its fast
  // path: one byte further back than the output so far is damage, exactly as far
  // back is fine, for every form and literal count.
  for (Command::Form form : {Command::kShort, Command::kMedium, Command::kLong}) {
    for (size_t lit = 0; lit <= 3; ++lit) {
      for (size_t beyond : {0, 1}) {
        StreamBuilder b;
        for (int k = 0; k < 8; ++k) b.Literals(Seq(112, static_cast<uint8_t>(k)));
        // Eight full runs give 896 bytes, and the copy's literals come first, so beyond 0 reaches
        // exactly byte 0 and beyond 1 one byte before it; the largest, 900, still fits the short
        // form's 1024.
        const size_t dist = b.expected().size() + lit + beyond;
        const Bytes literals = Seq(lit, 'L');
        if (form == Command::kShort) b.ShortCopy(literals, dist, 5);
        if (form == Command::kMedium) b.MediumCopy(literals, dist, 5);
        if (form == Command::kLong) b.LongCopy(literals, dist, 5);
        // 4480 literal bytes after the copy keep it far from the end of both input and output.
        for (int k = 0; k < 40; ++k) b.Literals(Seq(112, static_cast<uint8_t>(k)));
        const Bytes stream = b.End().Build();
        const std::string trace = std::to_string(form) + "/" + std::to_string(lit);
        if (beyond == 0) {
          EXPECT_EQ(Decode(stream), b.expected()) << trace;
        } else {
          EXPECT_NE(DecodeError(stream).find("a copy reaches before the start of the output"),
                    std::string::npos)
              << trace;
        }
      }
    }
  }
}

TEST(RefPackDecoderTest, OverlappingCopiesRepeatTheirPattern) {
  // Every small distance against short and long lengths, at the start of the
  // output and far from its end, so both the exact and the word-wise copies run.
  for (size_t dist = 1; dist <= 20; ++dist) {
    for (size_t len : {size_t{5}, size_t{17}, size_t{33}, size_t{1028}}) {
      StreamBuilder b;
      // Twenty distinct bytes let every distance up to 20 land inside them; the second copy's
      // literal 'z' shifts the pattern, and the lengths run from the long form's 5 to its 1028.
      b.Literals(Seq(20, 'a')).LongCopy({}, dist, len).LongCopy({'z'}, dist, len);
      b.Literals(Seq(40, 'A')).End();
      ASSERT_EQ(Decode(b.Build()), b.expected()) << "dist " << dist << " len " << len;
    }
  }
}

TEST(RefPackDecoderTest, IgnoresBytesAfterTheEndCommand) {
  StreamBuilder b;
  b.Literals(Seq(4)).End({'e'});
  Bytes stream = b.Build();
  stream.insert(stream.end(), {0xFF, 0x00, 0x13});
  // The three bytes after the end command would parse as commands, yet the output is only "abcd"
  // and the end's "e".
  EXPECT_EQ(Decode(stream), ToBytes("abcde"));
}

TEST(RefPackDecoderTest, AcceptsAMissingEndCommandOnlyWithCompleteOutput) {
  StreamBuilder b;
  b.Literals(Seq(8));
  // No end command is needed once the declared 8 bytes are produced; declaring 9 turns the same
  // stream into an error.
  EXPECT_EQ(Decode(b.Build()), Seq(8));
  EXPECT_NE(DecodeError(b.Build(9)).find("ends before the declared size"), std::string::npos);
}

TEST(RefPackDecoderTest, EndLiteralsAreIgnoredOnceTheOutputIsComplete) {
  StreamBuilder b;
  b.Literals(Seq(4)).End({'e', 'f'});
  // The literal run reaches the declared 4, so the end's two literals are dropped without error,
  // unlike "end literals too many", where the output is still short when they come.
  EXPECT_EQ(Decode(b.Build(4)), Seq(4));
}

TEST(RefPackDecoderTest, NamesTheDamage) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* message;
  };
  // In "copy one too far", 0x01 0x01 is a short copy with one literal and distance 2: after 'a'
  // the output holds 1 byte, one short of that distance; "header cut short" has four of the five
  // header bytes.
  const Case cases[] = {
      {"not compressed", {0x11, 0xFB, 0, 0, 0, 0xFC}, "test.dat: not compressed data"},
      {"header cut short", {0x10, 0xFB, 0x00, 0x01}, "the header is cut short"},
      {"short copy cut", {0x10, 0xFB, 0, 0, 3, 0x00}, "a command runs past the end of the input"},
      {"medium copy cut",
       {0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0x80, 0x00},
       "a command runs past the end of the input"},
      {"long copy cut",
       {0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xC0, 0, 0},
       "a command runs past the end of the input"},
      {"literal run cut",
       {0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2},
       "literals run past the end of the input"},
      {"copy literals cut",
       {0x10, 0xFB, 0, 0, 6, 0x03, 0x00, 'a'},
       "literals run past the end of the input"},
      {"end literals cut",
       {0x10, 0xFB, 0, 0, 2, 0xFE, 'a'},
       "literals run past the end of the input"},
      {"copy before start",
       {0x10, 0xFB, 0, 0, 3, 0x00, 0x00, 0xFC},
       "a copy reaches before the start of the output"},
      {"copy one too far",
       {0x10, 0xFB, 0, 0, 5, 0x01, 0x01, 'a', 0xFC},
       "a copy reaches before the start of the output"},
      {"literal run too long",
       {0x10, 0xFB, 0, 0, 2, 0xE0, 1, 2, 3, 4, 0xFC},
       "the output exceeds the declared size"},
      {"copy too long",
       {0x10, 0xFB, 0, 0, 5, 0xE0, 1, 2, 3, 4, 0x00, 0x00, 0xFC},
       "the output exceeds the declared size"},
      {"end literals too many",
       {0x10, 0xFB, 0, 0, 5, 0xE0, 1, 2, 3, 4, 0xFE, 'a', 'b'},
       "the output exceeds the declared size"},
      {"ends early",
       {0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xFC},
       "the data ends before the declared size is reached"},
      {"no end and short",
       {0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4},
       "the data ends before the declared size is reached"},
  };
  for (const Case& c : cases) {
    const std::string error = DecodeError(c.stream);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // Apart from the foreign-header case, every message starts with the name and the damaged-data
    // phrase.
    if (std::string(c.message).find("not compressed") == std::string::npos) {
      EXPECT_EQ(error.rfind("test.dat: compressed data is damaged: ", 0), 0u) << c.name;
    }
  }
}

TEST(RefPackDecoderTest, EveryTruncationOfAValidStreamFailsCleanly) {
  // Cuts anywhere in a stream rich in commands: never a crash, always the name.
  Bytes data = testdata::GameData(20000, 9);
  Bytes stream = RefPackCompress(data.data(), data.size());
  // Cuts come every seven bytes and leave out the whole stream; lengths 0 and 1 are skipped, and
  // lengths 2 to 4 cut into the header itself.
  for (size_t cut = 0; cut + 1 < stream.size(); cut += 7) {
    Bytes part(stream.begin(), stream.begin() + cut);
    if (cut < 2) continue;  // too short to be compressed data at all
    EXPECT_NE(DecodeError(part).find("test.dat: compressed data is damaged"), std::string::npos)
        << cut;
  }
}

TEST(RefPackDecoderTest, AcceptsAndProducesWhatThePlainDecoderDoes) {
  // Streams of every kind of data with bytes changed at random: whatever the
  // change does (other forms, lengths, distances, literal counts), the decoder
  // and the plain one-byte-at-a-time transcription agree on accepting the stream
  // and on its output.
  testdata::Rng rng(77);
  const Bytes sources[] = {testdata::GameData(300000, 3), testdata::EnglishText(200000, 4),
                           testdata::RandomBytes(20000, 5)};
  for (const Bytes& data : sources) {
    const Bytes stream = RefPackCompress(data.data(), data.size());
    for (int round = 0; round < 60; ++round) {
      Bytes damaged = stream;
      const int changes = 1 + static_cast<int>(rng.Below(4));
      for (int k = 0; k < changes; ++k) {
        // Indexes start at 5, past the header, so the declared size is never changed, only the
        // bytes after it.
        damaged[5 + rng.Below(static_cast<uint32_t>(damaged.size() - 5))] =
            static_cast<uint8_t>(rng.Next());
      }
      // An empty result means the reference rejects the stream, and then the decoder must reject
      // it too, with the damaged-data message.
      const auto expected = ReferenceDecompress(damaged.data(), damaged.size());
      const std::string error = DecodeError(damaged);
      if (expected) {
        // An accepted stream must decode to exactly the reference output.
        EXPECT_EQ(Decode(damaged), *expected) << round;
      } else {
        EXPECT_NE(error.find("compressed data is damaged"), std::string::npos) << round;
      }
    }
  }
}

}  // namespace
}  // namespace vestrak::testing
