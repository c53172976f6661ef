/*
 * Checks that Reserve on LargeBuffer returns at least the size asked. When the request fits the
 * current capacity, the memory stays in place and the capacity is unchanged. The sizes grow and
 * then shrink to 4096 and 0, so the last two must reuse the block kept from the 5 MiB + 3 request.
 */
#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vestrak::platform {
namespace {

TEST(LargeBufferTest, GrowsOnDemandAndKeepsItsMemoryWhileItFits) {
  LargeBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  const size_t sizes[] = {1, 100000, (size_t{5} << 20) + 3, 4096, 0};
  size_t capacity = 0;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    uint8_t* const before = buffer.data();
    uint8_t* const data = buffer.Reserve(size);
    EXPECT_EQ(data, buffer.data());
    EXPECT_GE(buffer.capacity(), size);
    if (size <= capacity) {
      EXPECT_EQ(data, before);
      EXPECT_EQ(buffer.capacity(), capacity);
    }
    capacity = buffer.capacity();
    // Every byte of the capacity is there to be written and read back.
    std::memset(data, 0xA5, capacity);
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[capacity - 1], 0xA5);
  }
}

}  // namespace
}  // namespace vestrak::platform
