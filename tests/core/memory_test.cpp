// A run that would outgrow the machine stops where the arena grows: the arena refuses a chunk that would
// take the process's resident memory past its allowance, and the run ends with the "out of memory"
// report rather than being killed.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "core/arena.h"
#include "core/console.h"
#include "core/entry.h"
#include "core/memory_limits.h"
#include "core/run.h"

namespace ombrel {
namespace {

constexpr std::size_t kMegabyte = std::size_t(1) << 20;

// Fills the arena a megabyte at a time, touching every page, until it refuses or `most` is reached;
// returns the megabytes it gave.
std::size_t fill(Arena& arena, std::size_t most) {
  std::size_t given = 0;
  try {
    for (; given < most; ++given) std::memset(arena.allocate(kMegabyte, 1), 1, kMegabyte);
  } catch (const std::bad_alloc&) {
  }
  return given;
}

TEST(Arena, RefusesAChunkPastItsAllowance) {
  const std::size_t resident = resident_bytes();
  ASSERT_GT(resident, 0u);
  Arena tight(resident + 32 * kMegabyte);
  const std::size_t given = fill(tight, 256);
  EXPECT_LT(given, 40u);
  EXPECT_GT(given, 0u);
  // An allowance the process cannot reach gives everything asked for.
  Arena loose(SIZE_MAX);
  EXPECT_EQ(fill(loose, 16), 16u);
}

TEST(Arena, TheRefusalEndsTheRunWithTheReport) {
  Session session;
  Console console;
  console.capture();
  std::string ticks;
  const int status = run_to_end(
      console,
      [](Console&) {
        Arena arena(resident_bytes() + 8 * kMegabyte);
        for (;;) std::memset(arena.allocate(kMegabyte, 1), 1, kMegabyte);
      },
      &ticks);
  EXPECT_EQ(console.captured(), "\n***\nRuntime Error, halting: \"out of memory\"\n\"out of memory\"\n");
  EXPECT_EQ(status, 1);
}

TEST(Arena, TheMachinesAllowanceLeavesAMargin) {
  if (physical_memory() == 0) GTEST_SKIP() << "the system gives no figure";
  EXPECT_LT(memory_allowed(), physical_memory());
  EXPECT_GE(memory_allowed(), physical_memory() / 2);
}

}  // namespace
}  // namespace ombrel
