/*
 * Counts stb_image's allocations against a budget for each thread. The limit's constructor arms
 * the budget, and its destructor disarms it. StbImageMalloc and StbImageRealloc call Take before
 * using the C heap, so a refused request gives stb null.
 */
#include "image/stb_image_allocator.h"

#include <cstdlib>

namespace vestrak {
namespace {

struct AllocationBudget {
  bool limited = false;
  uint64_t left = 0;
  bool exceeded = false;
};

// thread_local, so decodings on different threads keep separate budgets.
thread_local AllocationBudget budget;

// Whether `bytes` more may be taken; takes them when so.
bool Take(size_t bytes) {
  if (!budget.limited) return true;
  if (bytes > budget.left) {
    budget.exceeded = true;
    return false;
  }
  budget.left -= bytes;
  return true;
}

}  // namespace

StbImageAllocationLimit::StbImageAllocationLimit(uint64_t bytes) {
  budget = AllocationBudget{true, bytes, false};
}

StbImageAllocationLimit::~StbImageAllocationLimit() { budget = AllocationBudget{}; }

bool StbImageAllocationLimit::exceeded() const { return budget.exceeded; }

void* StbImageMalloc(size_t size) { return Take(size) ? std::malloc(size) : nullptr; }

void* StbImageRealloc(void* data, size_t old_size, size_t new_size) {
  // Only growth is charged; shrinking costs nothing.
  if (new_size > old_size && !Take(new_size - old_size)) return nullptr;
  return std::realloc(data, new_size);
}

void StbImageFree(void* data) { std::free(data); }

}  // namespace vestrak
