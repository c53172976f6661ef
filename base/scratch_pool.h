// Scratch objects shared by the threads of a run: a thread leases one for a
// piece of work and gives it back when the lease ends, so that large buffers
// are made (and their pages faulted in) once per thread working at a time, not
// once per piece of work. This replaces thread_local objects with destructors,
// which the static Windows build's thread library can run into a crash while
// several threads end at once.
//
//   static ScratchPool<std::vector<uint8_t>> pool;
//   ScratchPool<std::vector<uint8_t>>::Lease buffer = pool.Acquire();
//   buffer->resize(n);
#ifndef VESTRAK_BASE_SCRATCH_POOL_H_
#define VESTRAK_BASE_SCRATCH_POOL_H_

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vestrak {

template <class T>
class ScratchPool {
 public:
  // One object, for one thread at a time, back in the pool when destroyed.
  class Lease {
   public:
    Lease(ScratchPool* pool, std::unique_ptr<T> object) : pool_(pool), object_(std::move(object)) {}
    ~Lease() {
      if (object_) pool_->Return(std::move(object_));
    }
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

   private:
    ScratchPool* pool_;
    std::unique_ptr<T> object_;
  };

  // An object given back earlier, else a new one.
  Lease Acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<T> object = std::move(free_.back());
        free_.pop_back();
        return Lease(this, std::move(object));
      }
    }
    return Lease(this, std::make_unique<T>());
  }

 private:
  void Return(std::unique_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(object));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> free_;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_SCRATCH_POOL_H_
