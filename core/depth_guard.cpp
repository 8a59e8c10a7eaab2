#include "core/depth_guard.h"

#include <pthread.h>

#include <cstdint>

#include "core/fatal.h"

namespace ombrel {

namespace {
// Room kept below the limit for the frames of the report itself and of library calls made between
// two guarded levels.
constexpr std::size_t kReserve = std::size_t(512) << 10;
}  // namespace

const char* DepthGuard::find_limit() {
  pthread_attr_t attr;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  if (!base || size <= 2 * kReserve) {
    // Unknown stack: allow 4 MiB below the current frame, which any thread has.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return reinterpret_cast<const char*>(here - (std::uintptr_t(4) << 20));
  }
  return static_cast<const char*>(base) + kReserve;
}

void DepthGuard::fail() {
  const std::int64_t d = depth_;
  --depth_;  // the destructor does not run for a constructor that throws
  error1("nesting too deep", d);
}

}  // namespace ombrel
