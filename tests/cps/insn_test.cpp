/*
 * Exercises cont, which draws a target register and hands it to a generator that builds the
 * continuation's instructions, and the accessors k_target and k_free that read the result back.
 * The tests of cont use a Context, whose register state records the highest number drawn. The
 * others build a continuation directly with cont_k or take cont_nil, on which both accessors end
 * the run with a fatal message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/run.h"
#include "cps/insn.h"
#include "state/context.h"
#include "tests/support/lists.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using test::regs;
using testing::fatal_text;
using testing::outcome_of;

const Insn* ret_of(std::int64_t reg) { return insn_ret(reg); }

TEST(Cont, TargetIsTheLowestRegisterNotFree) {
  Session session;
  Context context;
  struct Case {
    std::initializer_list<std::int64_t> free;
    std::int64_t target;
  } cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 1}, 2}, {{0, 1}, 2}};
  for (const auto& c : cases) {
    const Cont* k = cont(context, regs(c.free), ret_of);
    EXPECT_EQ(k_target(k), c.target);
    EXPECT_EQ(to_printed_string(k_free(k)), to_printed_string(regs(c.free)));
  }
  // The maximum covers all five cases because they share one context. The targets drawn are 0, 2,
  // 0, 2 and 2, so it stays 2; register 3, merely listed as free, does not raise it.
  EXPECT_EQ(context.registers.get_max(), 2);
}

// The generator runs at once, with the target already drawn: what it builds follows the value.
TEST(Cont, GeneratorSeesTheTargetFirst) {
  Session session;
  Context context;
  std::vector<std::int64_t> seen;
  const Cont* k = cont(context, nullptr, [&](std::int64_t r) {
    seen.push_back(r);
    // Listing r as free keeps it occupied: with 0 taken, the inner draw gives 1.
    const Cont* inner = cont(context, regs({r}), [&](std::int64_t s) {
      seen.push_back(s);
      return insn_ret(s);
    });
    return insn_move(r, -1, inner);
  });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(k->target, 0);
  ASSERT_TRUE(k->insn->is(InsnKind::Move));
  EXPECT_EQ(k->insn->k->target, 1);
  EXPECT_TRUE(k->insn->k->insn->is(InsnKind::Ret));
  EXPECT_EQ(k->insn->k->insn->reg, 1);
}

TEST(Cont, DeadContinuationKeepsItsFreeList) {
  Session session;
  const Cont* k = cont_k(-1, regs({3, 4}), insn_ret(3));
  EXPECT_EQ(k_target(k), -1);
  EXPECT_EQ(to_printed_string(k_free(k)), "(3 4)");
}

TEST(Cont, NilHasNeitherTargetNorFreeList) {
  Session session;
  auto r = outcome_of([](Console&) { k_target(cont_nil()); });
  EXPECT_EQ(r.out, fatal_text("", "\"k/target\""));
  r = outcome_of([](Console&) { k_free(cont_nil()); });
  EXPECT_EQ(r.out, fatal_text("", "\"k/free\""));
}

}  // namespace
}  // namespace ombrel
