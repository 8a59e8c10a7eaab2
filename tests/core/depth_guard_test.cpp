// The depth guard ends a walk too deep for the stack with the fatal report, on the thread it runs on:
// in-process on a small thread, and as a process of its own (depth_probe) under a small stack limit,
// an unlimited one and an address-space limit, on the main thread and on the big stack.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/depth_guard.h"
#include "core/entry.h"
#include "core/fatal.h"
#include "core/memory_limits.h"
#include "core/run.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

// The address sanitizer reserves more address space than any limit below allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

[[gnu::noinline]] std::int64_t descend(std::int64_t levels) {
  DepthGuard guard;
  volatile char frame[256];
  frame[0] = 1;
  if (levels == 0) return DepthGuard::depth();
  return descend(levels - 1) + frame[0] - 1;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(DepthGuard, CountsLevelsAndStopsAWalkTooDeepForTheStack) {
  // A thread of 1 MiB: a few thousand levels of this walk fit, a million do not.
  const int status = on_big_stack(
      [] {
        Session session;
        EXPECT_EQ(DepthGuard::depth(), 0);
        EXPECT_EQ(descend(1000), 1001);
        testing::Outcome deep = testing::outcome_of([](Console&) { descend(1000000); });
        EXPECT_TRUE(starts_with(deep.out, "\nnesting too deep ")) << deep.out;
        EXPECT_NE(deep.status, 0);
        // Every level was given back on the way out, and the thread walks again.
        EXPECT_EQ(DepthGuard::depth(), 0);
        EXPECT_EQ(descend(1000), 1001);
        return 0;
      },
      std::size_t(1) << 20);
  EXPECT_EQ(status, 0);
}

struct Limit {
  int resource;
  rlim_t bytes;
};

struct ProbeResult {
  std::string out;
  int status = -1;  // the exit status; -1 when a signal ended the process
  int signal = 0;
};

ProbeResult probe(const std::string& where, std::int64_t levels, const std::vector<Limit>& limits) {
  char pattern[] = "/tmp/ombrel-depth-XXXXXX";
  const int fd = mkstemp(pattern);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);  // the tick line
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Limit& l : limits) {
      const rlimit r{l.bytes, l.bytes};
      if (setrlimit(l.resource, &r) != 0) _exit(126);
    }
    const std::string count = std::to_string(levels);
    execl(DEPTH_PROBE_PATH, DEPTH_PROBE_PATH, where.c_str(), count.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  close(fd);
  ProbeResult r;
  std::ifstream in(pattern);
  std::stringstream text;
  text << in.rdbuf();
  r.out = text.str();
  unlink(pattern);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
  return r;
}

TEST(DepthGuard, ProcessUnderReducedLimits) {
  constexpr rlim_t kMiB = rlim_t(1) << 20;
  struct Case {
    std::string where;
    std::int64_t levels;
    std::vector<Limit> limits;
    bool reaches;           // else the guard ends the walk
    bool address_limited;  // not under the address sanitizer
  } cases[] = {
      {"main", 1000, {{RLIMIT_STACK, 1 * kMiB}}, true, false},
      {"main", 1000000, {{RLIMIT_STACK, 1 * kMiB}}, false, false},
      {"main", 1000000, {{RLIMIT_STACK, 256 * 1024}}, false, false},
      // No stack limit: the kernel would grow the stack until memory runs out.
      {"main", 100000000, {{RLIMIT_STACK, RLIM_INFINITY}}, false, false},
      // The main stack cannot grow once the walk's own memory has taken the address space.
      {"main", 100000000, {{RLIMIT_AS, 64 * kMiB}}, false, true},
      {"main", 100000000, {{RLIMIT_AS, 64 * kMiB}, {RLIMIT_STACK, RLIM_INFINITY}}, false, true},
      // The big stack is sized from the address space that is left.
      {"big", 100000, {{RLIMIT_AS, 256 * kMiB}}, true, true},
      {"big", 100000000, {{RLIMIT_AS, 256 * kMiB}}, false, true},
      {"big", 100000000, {{RLIMIT_AS, 40 * kMiB}}, false, true},
      {"big", 100000, {}, true, false},
  };
  for (const auto& c : cases) {
    if (c.address_limited && kAsan) continue;
    SCOPED_TRACE(c.where + " " + std::to_string(c.levels) + " under " + std::to_string(c.limits.size()) +
                 " limits, first " + (c.limits.empty() ? "-" : std::to_string(c.limits[0].bytes)));
    ProbeResult r = probe(c.where, c.levels, c.limits);
    EXPECT_EQ(r.signal, 0);
    if (c.reaches) {
      EXPECT_EQ(r.out, "reached " + std::to_string(c.levels) + "\n#u\n");
      EXPECT_EQ(r.status, 14);
    } else {
      EXPECT_TRUE(starts_with(r.out, "\nnesting too deep \n***\nRuntime Error, halting: ")) << r.out;
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.status, -1);
    }
  }
}

TEST(BigStack, SizedFromMemoryAndTheAddressSpaceLeft) {
  EXPECT_LE(big_stack_bytes(), std::max(physical_memory() / 2, std::size_t(4) << 30));
  if (kAsan) return;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{std::size_t(1) << 30, std::size_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
    const std::size_t left = address_space_left();
    const std::size_t size = big_stack_bytes();
    _exit(left < (std::size_t(1) << 30) && size <= left / 2 && size >= left / 2 - (std::size_t(1) << 16) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ombrel
