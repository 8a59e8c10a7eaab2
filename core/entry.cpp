#include "core/entry.h"

#include <pthread.h>
#include <x86intrin.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/fatal.h"

namespace ombrel {

int run_to_end(Console& console, const std::function<void(Console&)>& body, std::string* tick_line) {
  const unsigned long long t0 = __rdtsc();
  Printed result{"#u", 14};
  try {
    body(console);
  } catch (const FatalError& e) {
    console << fatal_report(e);
    result = e.object;
  }
  const unsigned long long t1 = __rdtsc();
  console << result.text << "\n";
  console.flush();
  char line[96];
  std::snprintf(line, sizeof line, "{total ticks: %lld gc ticks: %lld}\n", static_cast<long long>(t1 - t0), 0LL);
  if (tick_line) {
    *tick_line = line;
  } else {
    std::fputs(line, stderr);
    std::fflush(stderr);
  }
  return result.status;
}

namespace {
struct Job {
  const std::function<int()>* f;
  int result;
};
void* trampoline(void* p) {
  auto* job = static_cast<Job*>(p);
  job->result = (*job->f)();
  return nullptr;
}
}  // namespace

int on_big_stack(const std::function<int()>& f, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  Job job{&f, 0};
  pthread_t thread;
  // Stack pages are only touched when used; if the reservation is refused, fall back to this thread.
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0 || pthread_create(&thread, &attr, trampoline, &job) != 0) {
    pthread_attr_destroy(&attr);
    return f();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace ombrel
