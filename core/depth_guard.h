// The one guard that every recursive walk over program structure takes at each level: it checks the
// stack the current thread really has left, so input nested deeper than the stack can hold ends the run
// with a fatal report ("nesting too deep" and the depth) instead of a signal.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ombrel {

class DepthGuard {
 public:
  DepthGuard() {
    ++depth_;
    // The frame address rather than a local's: a sanitizer may keep locals off the real stack.
    if (static_cast<const char*>(__builtin_frame_address(0)) < limit()) fail();
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  // Levels currently held on this thread.
  static std::int64_t depth() { return depth_; }

 private:
  // The room kept below the lowest level for the report and for the calls a walk makes between two
  // levels, on a stack of `stack_bytes` usable bytes.
  static std::size_t reserve_for(std::size_t stack_bytes);
  // The lowest stack address a walk may reach on this thread, found once per thread.
  static const char* limit() {
    if (!limit_) limit_ = find_limit();
    return limit_;
  }
  static const char* find_limit();
  [[noreturn]] static void fail();

  static inline thread_local std::int64_t depth_ = 0;
  static inline thread_local const char* limit_ = nullptr;
};

}  // namespace ombrel
