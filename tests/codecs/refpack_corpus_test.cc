// Compressed files written by other programs: each decodes to its listed size and
// digest, and our compression of the decoded data decodes back to it.
#include <gtest/gtest.h>

#include "codecs/codec_test_util.h"
#include "codecs/refpack.h"
#include "codecs/sha256.h"

namespace vestrak::testing {
namespace {

// The widely published SHA-256 answers for "abc", for empty input given as a null pointer with
// length 0, and for a 56-byte message whose padding needs a second block.
TEST(Sha256Test, KnownAnswers) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(nullptr, 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(two_blocks.data()), two_blocks.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(RefPackCorpusTest, DecodesToTheListedSizeAndDigestAndRoundTrips) {
  VESTRAK_REQUIRE_CORPUS();
  struct Case {
    const char* file;
    size_t size;
    const char* sha256;
  };
  const Case cases[] = {
      {"nfs_CIRCUIT.qFS", 986712,
       "74db81f10ebf664c91b14d044fdb09eb7faf7e570c902e1a5df0e3834789b094"},
      {"nfs_5go.qfs", 922000, "705b1024552d3a181abca88c158a7253d973b917ee43c32b6683589072402326"},
      {"nfs_TR000.QFS", 1056304,
       "8d678851cf84cf99dd248a88da9cb7bb3c287e4740a9d92e0df6ea40cdf8b50c"},
      {"nfs_dealer2a.crp", 409600,
       "4de06afb3fb74f793230376499395059fe2c823537b03822472b929dcca4beed"},
      {"nfs_356b.crp", 3346432, "9a5b7f1c2ed65ac7b83bb68c48231235dce12459440948b42f1863372f9660ce"},
      {"sc4_T6a9335de.qfs", 63828,
       "044be1828256fb32ee8340e9d368839850e76c30417f039619842ff995f01a28"},
      {"sc4_T8a09f5f4.qfs", 35914,
       "0a2c5dfac44493c71d7c52348984452db9ff845b3f3801cbeb6cb5913372dd97"},
      {"sc4_T49b9e60a.qfs", 156894,
       "d92535df57aa41c0ab0c81210346800175ddca9f09ecf50b45a5b544a27b5fa0"},
      {"sc4_Ta98f9d28.qfs", 138,
       "efb229e59ec1d53995b8ac5bd2847572112192bb69bca97655b7c779ab0ed415"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = CorpusPath(std::string("refpack/") + c.file);
    const Bytes stream = ReadBytes(path);
    MemoryStream whole(stream);
    // The stream must be recognised as compressed data before it is decoded.
    EXPECT_TRUE(IsCompressedStream(whole));
    // The corpus path doubles as the name in any error message.
    const Bytes decoded = RefPackDecompress(stream.data(), stream.size(), path);
    // A wrong size ends the test here, before the digest and the round trip.
    ASSERT_EQ(decoded.size(), c.size);
    EXPECT_EQ(Sha256Hex(decoded.data(), decoded.size()), c.sha256);
    const Bytes packed = RefPackCompress(decoded.data(), decoded.size());
    // Only the decoded result is compared, since our compressor need not produce the same stream
    // as the other programs did.
    EXPECT_EQ(RefPackDecompress(packed.data(), packed.size(), "recompressed"), decoded);
  }
}

TEST(RefPackCorpusTest, OtherEaCodecsAreNotCompressedData) {
  VESTRAK_REQUIRE_CORPUS();
  // Two files from other codecs must fail the compressed-data check, and DecompressStream must
  // leave the destination empty for them.
  for (const char* file : {"non-refpack/nfs_LOG.QFS", "non-refpack/nfs_AL1.QFS"}) {
    const std::string path = CorpusPath(file);
    const Bytes data = ReadBytes(path);
    MemoryStream source(data);
    EXPECT_FALSE(IsCompressedStream(source)) << file;
    MemoryStream destination;
    DecompressStream(source, destination);
    EXPECT_TRUE(destination.data().empty()) << file;
  }
}

}  // namespace
}  // namespace vestrak::testing
