// The shape shared by the per-run objects that passes reach without an argument (the Session, the
// Globals, the type and back-end globals): the newest one made on a thread is current there until it
// goes, and the one before it is current again, so runs nest in tests and the fuzzer.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace ombrel {

// T derives from CurrentPerThread<T> and names itself in T::kWhat for the internal-error line.
template <class T>
class CurrentPerThread {
 public:
  CurrentPerThread(const CurrentPerThread&) = delete;
  CurrentPerThread& operator=(const CurrentPerThread&) = delete;

  static T& current() {
    if (!current_) {
      std::fprintf(stderr, "internal error: no %s on this thread\n", T::kWhat);
      std::abort();
    }
    return *current_;
  }

 protected:
  CurrentPerThread() : previous_(current_) { current_ = static_cast<T*>(this); }
  ~CurrentPerThread() { current_ = previous_; }

 private:
  static inline thread_local T* current_ = nullptr;
  T* previous_;
};

}  // namespace ombrel
