// A walk that only descends, each level holding the depth guard and a frame of about 300 bytes, run as
// a process of its own so that the depth guard test can start it under reduced limits: the main
// thread's stack is fixed when a process starts.
//
//   depth_probe main|big LEVELS   descend LEVELS levels on the main thread or on the big stack, then
//                                 print "reached LEVELS"; the guard may end the run first.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/depth_guard.h"
#include "core/entry.h"
#include "core/run.h"

namespace {

[[gnu::noinline]] std::int64_t descend(std::int64_t levels) {
  ombrel::DepthGuard guard;
  volatile char frame[256];
  frame[0] = 1;
  if (levels == 0) return ombrel::DepthGuard::depth();
  return descend(levels - 1) + frame[0] - 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool big = std::strcmp(argv[1], "big") == 0;
  const std::int64_t levels = std::strtoll(argv[2], nullptr, 10);
  auto run = [&] {
    ombrel::Session session;
    ombrel::Console console;
    return ombrel::run_to_end(console, [&](ombrel::Console& c) {
      c << "reached " + std::to_string(descend(levels) - 1) + "\n";
    });
  };
  return big ? ombrel::on_big_stack(run) : run();
}
