// The memory stb_image decodes PNG files in. A PNG's compressed image data can
// inflate to far more than its pixels need (a 2 MB file to gigabytes), and stb
// grows its buffer for as long as the data goes on; a limit on the calling
// thread makes the allocations past it fail instead, which stb reports as a
// decoding error.
#ifndef VESTRAK_IMAGE_STB_IMAGE_ALLOCATOR_H_
#define VESTRAK_IMAGE_STB_IMAGE_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace vestrak {

// While one lives, stb_image on this thread allocates at most `bytes` in all
// (each allocation and each growth counted, frees not given back); outside
// any, it allocates as much as it asks for. Limits do not nest.
class StbImageAllocationLimit {
 public:
  explicit StbImageAllocationLimit(uint64_t bytes);
  ~StbImageAllocationLimit();
  StbImageAllocationLimit(const StbImageAllocationLimit&) = delete;
  StbImageAllocationLimit& operator=(const StbImageAllocationLimit&) = delete;

  // Whether an allocation was refused for going past the limit.
  bool exceeded() const;
};

// stb_image's allocator (stb_image_library.cc names them as its STBI_MALLOC,
// STBI_REALLOC_SIZED and STBI_FREE).
void* StbImageMalloc(size_t size);
void* StbImageRealloc(void* data, size_t old_size, size_t new_size);
void StbImageFree(void* data);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_STB_IMAGE_ALLOCATOR_H_
