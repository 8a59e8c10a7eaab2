#include "types/flat_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ombrel {
namespace {

struct IntHash {
  std::size_t operator()(std::int64_t k) const { return static_cast<std::size_t>(k); }
};

// Cleared tables are filled again past their old size: no key of an earlier round comes back, neither
// by a lookup nor when the table grows.
TEST(FlatTable, ClearForgetsEveryKeyAndKeepsWorking) {
  FlatTable<std::int64_t, std::int64_t, IntHash> t;
  for (std::int64_t k = 0; k < 1000; ++k) t.insert(k, k * 10);
  EXPECT_EQ(*t.find(999), 9990);
  t.clear();
  for (std::int64_t k = 0; k < 1000; ++k) ASSERT_EQ(t.find(k), nullptr) << k;
  for (std::int64_t k = 500; k < 3000; ++k) t.insert(k, -k);
  for (std::int64_t k = 0; k < 500; ++k) ASSERT_EQ(t.find(k), nullptr) << k;
  for (std::int64_t k = 500; k < 3000; ++k) ASSERT_EQ(*t.find(k), -k) << k;
  t.clear();
  t.insert(7, 1);
  EXPECT_EQ(*t.find(7), 1);
  EXPECT_EQ(t.find(600), nullptr);
}

}  // namespace
}  // namespace ombrel
