#include "image/base64.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

// The test vectors of RFC 4648, section 10, and bytes that use the top of the alphabet.
TEST(Base64Test, EncodesTheStandardVectors) {
  const struct {
    std::string input;
    std::string expected;
  } kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Base64Encode(std::vector<uint8_t>(c.input.begin(), c.input.end())), c.expected)
        << c.input;
  }
}

}  // namespace
}  // namespace vestrak
