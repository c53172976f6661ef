/*
 * Checks that SwapBytes32 reverses byte order and undoes itself.
 */
#include "base/byte_order.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

TEST(ByteOrderTest, SwapBytes32ReversesBytes) {
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

}  // namespace
}  // namespace vestrak
