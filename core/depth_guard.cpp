#include "core/depth_guard.h"

#include <alloca.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/fatal.h"
#include "core/memory_limits.h"

namespace ombrel {

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// The main thread's stack without a limit grows until memory or a neighbouring mapping stops it, at a
// point nobody can tell in advance: count on what every system gives.
constexpr std::size_t kMainStackWithoutLimit = 8 * kMiB;
// Under an address-space limit the main stack is grown at once (below), so it is kept modest.
constexpr std::size_t kMainStackUnderAddressLimit = 64 * kMiB;

bool main_thread_p() { return getpid() == gettid(); }

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The main thread's stack grows on demand, and under an address-space limit a later growth can be
// refused (a signal) once the walk's own allocations have used the space up. Touching it now, page by
// page from the top, makes the kernel map it while the room is there; the mapping then stays.
[[gnu::noinline]] void grow_stack_down_to(const char* low) {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  constexpr std::size_t kOwnFrames = 16 * kKiB;  // this function's frame and the kernel's rounding
  if (here <= low + kOwnFrames) return;
  const std::size_t bytes = static_cast<std::size_t>(here - low) - kOwnFrames;
  volatile char* block = static_cast<volatile char*>(alloca(bytes));
  const std::size_t page = page_size();
  for (std::size_t at = bytes; at > page; at -= page) block[at - 1] = 0;
  block[0] = 0;
}

struct Stack {
  const char* base = nullptr;  // lowest usable address
  const char* top = nullptr;
};

// The usable stack of the main thread, from its top down.
Stack main_stack(Stack s) {
  std::size_t size = static_cast<std::size_t>(s.top - s.base);
  rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY)
    size = std::min(size, kMainStackWithoutLimit);
  const std::size_t left = address_space_left();
  const bool bounded = left != SIZE_MAX;
  // Half of what is left: the rest is for the arena the walk fills.
  if (bounded) size = std::min({size, left / 2, kMainStackUnderAddressLimit});
  size &= ~(page_size() - 1);
  s.base = s.top - size;
  if (bounded) grow_stack_down_to(s.base + page_size());
  return s;
}

}  // namespace

std::size_t DepthGuard::reserve_for(std::size_t stack_bytes) {
  // A report and its unwinding take a few KiB; the calls between two levels (allocation, interning,
  // console output) less than that. An eighth of the stack, within these bounds, leaves ample room.
  constexpr std::size_t kLeast = 64 * kKiB;
  constexpr std::size_t kMost = 512 * kKiB;
  return std::min(std::clamp(stack_bytes / 8, kLeast, kMost), stack_bytes / 2);
}

const char* DepthGuard::find_limit() {
  pthread_attr_t attr;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  Stack s;
  if (base && size) {
    s.base = static_cast<const char*>(base);
    s.top = s.base + size;
  } else {
    // Unknown stack: half the smaller of the stack limit and 8 MiB below the current frame, which any
    // thread started with that limit has.
    rlimit stack;
    std::size_t assumed = kMainStackWithoutLimit;
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
      assumed = std::min(assumed, static_cast<std::size_t>(stack.rlim_cur));
    s.top = static_cast<const char*>(__builtin_frame_address(0));
    s.base = s.top - assumed / 2;
  }
  if (base && main_thread_p()) s = main_stack(s);
  return s.base + reserve_for(static_cast<std::size_t>(s.top - s.base));
}

void DepthGuard::fail() {
  const std::int64_t d = depth_;
  --depth_;  // the destructor does not run for a constructor that throws
  error1("nesting too deep", d);
}

}  // namespace ombrel
