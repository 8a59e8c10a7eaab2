// Every recursive walk of the front end holds the depth guard: on a thread with a small stack, input
// nested deeper than it can hold ends the run with the nesting report, never with a signal. Attribute
// chains (a.b.c nests to the left) are walked in loops and need no stack at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/depth_guard.h"
#include "core/entry.h"
#include "core/print.h"
#include "front/macro.h"
#include "front/reader.h"
#include "front/sexp_equal.h"
#include "front/sexp_print.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

constexpr int kDeep = 1000000;
constexpr std::size_t kSmallStack = std::size_t(1) << 20;

// ((((x)))) kDeep levels around a leaf.
const Sexp* nested(const Sexp* leaf) {
  const Sexp* s = leaf;
  for (int i = 0; i < kDeep; ++i) s = sexp_list(cons(s, SexpList{nullptr}));
  return s;
}

const Sexp* chain(const char* root) {
  const Sexp* s = sexp_symbol(intern(root));
  for (int i = 0; i < kDeep; ++i) s = sexp_attribute(s, intern("b"));
  return s;
}

// Runs body on a small stack with a fresh run; answers the transcript.
std::string on_small_stack(const std::function<void()>& body) {
  std::string out;
  EXPECT_EQ(on_big_stack(
                [&] {
                  Session session;
                  out = testing::outcome_of([&](Console&) { body(); }).out;
                  EXPECT_EQ(DepthGuard::depth(), 0);
                  return 0;
                },
                kSmallStack),
            0);
  return out;
}

TEST(DepthGuard, EveryWalkReportsNestingTooDeep) {
  Console quiet;
  quiet.capture();
  struct Case {
    const char* walk;
    std::function<void()> body;
  } cases[] = {
      {"read list", [&] { read_string(quiet, std::string(kDeep, '(')); }},
      {"read vector", [&] { read_string(quiet, "#" + std::string(kDeep, '(')); }},
      {"read quote", [&] { read_string(quiet, std::string(kDeep, '\'') + "x"); }},
      {"read record", [&] {
         std::string text;
         for (int i = 0; i < kDeep; ++i) text += "{a=";
         read_string(quiet, text);
       }},
      {"read colon", [&] {
         std::string text;
         for (int i = 0; i < kDeep; ++i) text += "a:";
         read_string(quiet, text + "b");
       }},
      {"repr", [] { repr(nested(sexp_int(1))); }},
      {"pp", [&] { pp(quiet, 0, nested(sexp_int(1))); }},
      {"pp_size", [] { pp_size(nested(sexp_int(1))); }},
      {"sexp_eq", [] { sexp_eq(nested(sexp_int(1)), nested(sexp_int(1))); }},
      {"printed form", [] { to_printed_string(nested(sexp_int(1))); }},
      {"match", [] { matches_pattern_p(nested(sexp_symbol(intern("x"))), nested(sexp_int(1))); }},
      {"bindings", [] { get_bindings(nested(sexp_symbol(intern("x"))), nested(sexp_int(1))); }},
      {"nestings", [] { get_ellipsis_nestings(nested(sexp_symbol(intern("x")))); }},
      {"intersect", [] { intersect_p(nested(sexp_int(1)), nested(sexp_int(2))); }},
      {"expand", [] { expand_pattern(nested(sexp_symbol(intern("x"))), nullptr); }},
  };
  for (const auto& c : cases) {
    const std::string out = on_small_stack(c.body);
    EXPECT_EQ(out.rfind("\nnesting too deep \n***\nRuntime Error, halting: ", 0), 0u) << c.walk << ": " << out;
  }
}

TEST(DepthGuard, BoundedTextAndAttributeChainsNeedNoDepth) {
  const std::string out = on_small_stack([] {
    EXPECT_EQ(repr_up_to(nested(sexp_int(1)), 10), "((((((((((...");
    const Sexp* a = chain("a");
    EXPECT_EQ(repr(a).size(), 1 + 2u * kDeep);
    EXPECT_EQ(repr_up_to(a, 5), "a.b.b...");
    EXPECT_EQ(pp_size(a), 1 + 2 * kDeep);
    EXPECT_TRUE(sexp_eq(a, chain("a")));
    EXPECT_FALSE(sexp_eq(a, chain("c")));
    Console quiet;
    quiet.capture();
    SexpList read = read_string(quiet, "a" + [] {
      std::string dots;
      for (int i = 0; i < kDeep; ++i) dots += ".b";
      return dots;
    }());
    ASSERT_TRUE(read && !read->tail);
    EXPECT_TRUE(sexp_eq(read->head, a));
  });
  EXPECT_EQ(out, "#u\n");
}

}  // namespace
}  // namespace ombrel
