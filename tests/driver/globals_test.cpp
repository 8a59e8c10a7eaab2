/*
 * Pins down the state a compiler run starts from: the global counters and default forms, the
 * command line record, the environment lookup, a fresh Context, the register allocator and the
 * special form table. Each test opens a Session first, and those that need run-wide state then
 * build a Globals, which becomes the object that globals() returns. The allocator is checked both
 * on chosen lists and against a plain scan on pseudo-random ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "state/context.h"
#include "state/globals.h"
#include "driver/pipeline.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::EnvVars;

const char* const kArgs[] = {"ombrelc", "prog.scm"};

TEST(Globals, StartValuesAndCountersOfARun) {
  Session session;
  Globals g(2, kArgs);
  EXPECT_EQ(&globals(), &g);
  // inc() returns the value from before the step: the first call on the node counter gives 0, and
  // get() then gives 1.
  EXPECT_EQ(g.tvar_counter.inc(), 0);
  EXPECT_EQ(g.match_var_counter.inc(), 0);
  EXPECT_EQ(g.node_id_counter.inc(), 0);
  EXPECT_EQ(g.node_id_counter.get(), 1);
  EXPECT_EQ(g.rewrite_counter, 0);
  // This is also the index that the next test sees on the first new name, so adding a predefined
  // symbol changes both expectations.
  EXPECT_EQ(session.symbols.counter(), 94);
}

TEST(Globals, ASecondRunStartsAfresh) {
  for (int run = 0; run < 2; ++run) {
    // Both objects die at the end of each turn. If the counters or the symbol table outlived them,
    // the second turn would not see 0 and 94 again.
    Session session;
    Globals g(2, kArgs);
    EXPECT_EQ(g.node_id_counter.inc(), 0);
    EXPECT_EQ(intern("fresh-name")->index, 94);
  }
}

TEST(Globals, DefaultFormsAreSingleObjects) {
  Session session;
  Globals g(2, kArgs);
  EXPECT_EQ(to_printed_string(g.match_error_form), "{u0 ({u1 %match-error} {u4 #f})}");
  EXPECT_EQ(to_printed_string(g.fail_form), "{u0 ({u1 %fail} {u4 #f})}");
  EXPECT_EQ(g.fail_form->items->head->sym, sym::fail);
  EXPECT_EQ(g.match_error_form->items->head->sym, sym::match_error);
  // A form of the same shape is another object: the fail form is told by identity only.
  const Sexp* lookalike = sexp_list(cons(sexp_symbol(sym::fail), cons(sexp_bool(false), SexpList{nullptr})));
  EXPECT_NE(lookalike, g.fail_form);
  EXPECT_EQ(to_printed_string(lookalike), to_printed_string(g.fail_form));
}

TEST(Globals, CommandLineRecordCopiesEveryArgument) {
  Session session;
  std::string first = "ombrelc", second = "", third = "caf\xc3\xa9.scm";
  const char* argv[] = {first.c_str(), second.c_str(), third.c_str()};
  Globals g(3, argv);
  // Changing the source after construction would show up below as "Xmbrelc" if the record still
  // pointed into argv.
  first[0] = 'X';  // the record holds copies
  EXPECT_EQ(g.command_line.count, 3);
  // The empty argument keeps its own place instead of being dropped, and the two UTF-8 bytes of
  // the accented letter come through unchanged.
  EXPECT_EQ(g.command_line.args, (std::vector<std::string_view>{"ombrelc", "", "caf\xc3\xa9.scm"}));
  Globals none(0, nullptr);
  EXPECT_EQ(none.command_line.count, 0);
  EXPECT_TRUE(none.command_line.args.empty());
}

TEST(Globals, GetenvOr) {
  Session session;
  Globals g(2, kArgs);
  const std::string_view fallback = "fallback";
  {
    EnvVars env({{"OMBREL_TEST_VAR", std::optional<std::string>()}});
    // Comparing data() pointers proves that the fallback view itself comes back, not merely equal
    // text.
    EXPECT_EQ(getenv_or("OMBREL_TEST_VAR", fallback).data(), fallback.data());
  }
  {
    EnvVars env({{"OMBREL_TEST_VAR", std::string()}});
    // A variable that is set but empty counts as unset.
    EXPECT_EQ(getenv_or("OMBREL_TEST_VAR", fallback).data(), fallback.data());
  }
  {
    EnvVars env({{"OMBREL_TEST_VAR", " two  words "}});
    EXPECT_EQ(getenv_or("OMBREL_TEST_VAR", fallback), " two  words ");
    // The name is 15 characters long, so a length of 16 takes in the trailing NUL. The lookup must
    // still find the variable.
    EXPECT_EQ(getenv_or(std::string_view("OMBREL_TEST_VAR\0", 16), fallback), " two  words ");
  }
  {
    EnvVars env({{"CC", std::nullopt}, {"CFLAGS", std::nullopt}});
    EXPECT_EQ(getenv_or("CC", default_c_compiler), "gcc");
    // The trailing space belongs to the default value.
    EXPECT_EQ(getenv_or("CFLAGS", default_c_flags), "-I. ");
  }
}

TEST(Context, FreshContext) {
  Session session;
  Context c;
  EXPECT_EQ(c.c_includes, nullptr);
  EXPECT_EQ(c.c_verbatims, nullptr);
  EXPECT_EQ(c.datatypes, nullptr);
  EXPECT_EQ(c.dependency_graph, nullptr);
  EXPECT_EQ(c.functions, nullptr);
  EXPECT_EQ(c.record_labels, nullptr);
  EXPECT_EQ(c.literal_index_map, nullptr);
  EXPECT_EQ(c.literal_pool, nullptr);
  EXPECT_EQ(c.macros, nullptr);
  EXPECT_EQ(c.record_types, nullptr);
  EXPECT_EQ(c.components, nullptr);
  EXPECT_EQ(c.symbol_literals, nullptr);
  EXPECT_EQ(c.variant_labels, nullptr);
  EXPECT_EQ(c.var_info, nullptr);
  EXPECT_EQ(c.prelude_path, "self/selfmac.scm");
  // The maximum is -1 until something is allocated, so that handing out register 0 can raise it to
  // 0.
  EXPECT_EQ(c.registers.get_max(), -1);
  EXPECT_EQ(c.options.extra_c_flags, "");
  EXPECT_FALSE(c.options.no_compile);
  EXPECT_FALSE(c.options.optimise);
  EXPECT_FALSE(c.options.verbose);
}

TEST(RegisterAllocator, SmallestFreeNumberAndMaximum) {
  Session session;
  auto live = [](std::initializer_list<std::int64_t> l) { return list_from(std::vector<std::int64_t>(l)); };
  // The answer is the smallest number from 0 up that is not live. {5} gives 0 because the gap
  // comes first, and {0, 0, 1, 1} gives 2 although the list has four entries, since duplicates
  // cover nothing new.
  struct Case {
    std::vector<std::int64_t> live;
    std::int64_t want;
  } cases[] = {
      {{}, 0}, {{0, 1, 2}, 3}, {{1, 2}, 0}, {{0, 2}, 1}, {{5}, 0}, {{2, 0, 1}, 3}, {{0, 0, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    RegisterAllocator a;
    EXPECT_EQ(a.allocate(list_from(c.live)), c.want);
    EXPECT_EQ(a.get_max(), c.want);
  }
  RegisterAllocator a;
  EXPECT_EQ(a.allocate(live({0, 1, 2})), 3);
  EXPECT_EQ(a.allocate(live({})), 0);
  // The maximum never falls back: allocating 3 and then 0 leaves it at 3.
  EXPECT_EQ(a.get_max(), 3);
}

// The first allocator tested 0, 1, 2, ... each against the whole list; the marking one must agree with
// it on every list, duplicates, gaps, negatives and numbers past the length included.
TEST(RegisterAllocator, AgreesWithTheScanOnRandomLiveLists) {
  Session session;
  auto scan = [](const std::vector<std::int64_t>& live) {
    // The loop ends by live.size() at the latest, because n entries cannot cover all of the n + 1
    // numbers from 0 to n.
    std::int64_t i = 0;
    for (;;) {
      bool found = false;
      for (std::int64_t r : live) found = found || r == i;
      if (!found) return i;
      ++i;
    }
  };
  // The fixed seed gives the same lists on every run, so a reported round can be reproduced.
  std::mt19937 rng(24);
  RegisterAllocator a;
  std::int64_t max = -1;
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = rng() % 40;
    const std::int64_t span = static_cast<std::int64_t>(rng() % 48) + 1;
    std::vector<std::int64_t> live;
    // Values run from 0 to span - 1. Every seventh round shifts them down by one, which lets -1
    // in.
    for (std::size_t j = 0; j < n; ++j) live.push_back(static_cast<std::int64_t>(rng() % span) - (round % 7 == 0 ? 1 : 0));
    // Dense prefixes, where the answer is the length or one past a gap near the end.
    if (round % 5 == 0)
      for (std::int64_t r = 0; r < static_cast<std::int64_t>(n); ++r) live[static_cast<std::size_t>(r)] = r;
    // A round divisible by 10 is also divisible by 5, so this always hits a dense prefix. With n =
    // 4, replacing the entry 2 by 4 leaves {0, 1, 4, 3}, and the answer becomes 2. The check on n
    // keeps the modulo from dividing by zero.
    if (round % 10 == 0 && n > 0) live[rng() % n] = static_cast<std::int64_t>(n);
    std::shuffle(live.begin(), live.end(), rng);
    const std::int64_t want = scan(live);
    max = std::max(max, want);
    // Stops at the first mismatch, since one allocator serves all rounds and a wrong maximum would
    // carry over into the later ones.
    ASSERT_EQ(a.allocate(list_from(live)), want) << "round " << round;
    ASSERT_EQ(a.get_max(), max);
  }
}

TEST(SpecialForms, TwelveEntriesInOrder) {
  Session session;
  SpecialFormTable t = make_special_form_table();
  EXPECT_EQ(length(t), 12u);
  std::vector<std::string_view> heads;
  for (const auto& e : each(t)) heads.push_back(e.first->name);
  EXPECT_EQ(heads, (std::vector<std::string_view>{"if", "set!", "begin", "lambda", "function", "vcase", "let-splat",
                                                   "match", "cinclude", "cverbatim", "%nvcase", "%%cexp"}));
  EXPECT_EQ(special_form_lookup(t, intern("let-splat")), Expander::expand_let_star);
  EXPECT_EQ(special_form_lookup(t, sym::cexp), Expander::expand_cexp);
  // Heads outside the table give nullopt rather than an error.
  EXPECT_EQ(special_form_lookup(t, sym::let), std::nullopt);
  EXPECT_EQ(special_form_lookup(t, intern("define-macro")), std::nullopt);
}

}  // namespace
}  // namespace ombrel
