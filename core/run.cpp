/*
 * Keeps a chain of sessions per thread: constructing one makes it current and destroying it
 * restores the previous one, so sessions must end in reverse order.
 */
#include "core/run.h"

#include <cstdio>
#include <cstdlib>

namespace ombrel {

namespace {
thread_local Session* current_session = nullptr;
}

Session::Session() : previous_(current_session) { current_session = this; }
Session::~Session() { current_session = previous_; }

Session& Session::current() {
  if (!current_session) {
    std::fputs("internal error: no compilation run on this thread\n", stderr);
    std::abort();
  }
  return *current_session;
}

}  // namespace ombrel
