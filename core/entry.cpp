#include "core/entry.h"

#include <pthread.h>
#include <x86intrin.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/fatal.h"
#include "core/memory_limits.h"

namespace ombrel {

int run_to_end(Console& console, const std::function<void(Console&)>& body, std::string* tick_line) {
  const unsigned long long t0 = __rdtsc();
  Printed result{"#u", 14};
  try {
    body(console);
  } catch (const FatalError& e) {
    console << fatal_report(e);
    result = e.object;
  } catch (const std::bad_alloc&) {
    // Memory ran out: end the run through the same report rather than crash.
    FatalError e{{}, false, printed(std::string_view("out of memory")), {}};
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

std::size_t big_stack_bytes() {
  // Without a figure for the memory, what every 64-bit machine reserves.
  std::size_t size = physical_memory() / 2;
  if (size == 0) size = std::size_t(4) << 30;
  size = std::min(size, address_space_left() / 2);
  return size & ~((std::size_t(1) << 16) - 1);
}

int on_big_stack(const std::function<int()>& f, std::size_t stack_bytes) {
  // Where the reservation is refused (strict overcommit, an address-space limit the figure above
  // misjudged), take the largest one granted, halving; only when not even a small thread starts does f
  // run on the calling thread, whose stack the depth guard then watches.
  constexpr std::size_t kSmallest = std::size_t(256) << 10;
  if (stack_bytes < kSmallest) stack_bytes = kSmallest;
  Job job{&f, 0};
  for (std::size_t size = stack_bytes;; size /= 2) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    const bool started =
        pthread_attr_setstacksize(&attr, size) == 0 && pthread_create(&thread, &attr, trampoline, &job) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      pthread_join(thread, nullptr);
      return job.result;
    }
    if (size / 2 < kSmallest) return f();
  }
}

}  // namespace ombrel
