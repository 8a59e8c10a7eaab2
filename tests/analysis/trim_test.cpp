// Trimming: the bindings that nothing reachable from the program uses leave their fix nodes.
#include <gtest/gtest.h>

#include "analysis/trim.h"
#include "tests/analysis/optim_fixture.h"

namespace ombrel {
namespace {

using test::convert;
using test::counted;
using test::OptimRun;
using test::names_of;
using test::shape;

std::string trimmed(const char* text) {
  OptimRun r;
  Node* tree = counted(text, r.context);
  return shape(trim_unreachable(tree, r.context));
}

TEST(Trim, WhatStays) {
  const std::pair<const char*, const char*> cases[] = {
      // Unused, and used only by itself.
      {"(fix (a b) (1 2) b)", "5:fix(b)[1:'2 3:seq[2:b]]"},
      {"(fix (f g) ((function f () (f)) (function g () 1)) (g))", "11:fix(g)[6:fn g()[5:seq[4:'1]] 9:seq[8:call[7:g]]]"},
      // Two that use only each other.
      {"(fix (f g m) ((function f () (g)) (function g () (f)) 1) m)", "12:fix(m)[8:'1 10:seq[9:m]]"},
      // Used only inside the init of a dropped one, in another fix.
      {"(fix (u) ((fix (v) (1) v)) (fix (w) ((function w () u)) 0))", "12:fix()[10:seq[13:fix()[8:seq[7:'0]]]]"},
      // An assignment is a use.
      {"(fix (a) (1) (set! a 2))", "4:fix(a)[0:'1 3:seq[2:set! a[1:'2]]]"},
      // A nested fix's body counts for the enclosing init; its init only for the nested name.
      {"(fix (f g h) ((fix (k) (g) h) 1 2) f)", "9:fix(f h)[10:fix()[2:seq[1:h]] 5:'2 7:seq[6:f]]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trimmed(text), expected) << text;
}

// An init that may have an effect keeps its binding, in its place, and what it uses.
TEST(Trim, EffectfulInitsStay) {
  const std::pair<const char*, const char*> cases[] = {
      // A call kept between two dropped pure inits; the function it calls stays too.
      {"(fix (f a b c) ((function f () 1) 1 (f) 3) 0)", "10:fix(f b)[2:fn f()[1:seq[0:'1]] 5:call[4:f] 8:seq[7:'0]]"},
      // Assignment and conditional inits count as effects; a reference does not.
      {"(fix (a b c d) ((set! a 1) (if 1 2 3) a 4) 0)", "11:fix(a b)[1:set! a[0:'1] 5:if[2:'1 3:'2 4:'3] 9:seq[8:'0]]"},
      // Inside a dropped function an effectful binding goes with the function.
      {"(fix (g) ((function g () (fix (x) ((g)) 0))) 1)", "10:fix()[8:seq[7:'1]]"},
      // A fix init is effectful; the binding inside it is kept by its holder, and its callee with it.
      {"(fix (h u) ((function h () 1) (fix (v) ((h)) 0)) 2)", "10:fix(h u)[2:fn h()[1:seq[0:'1]] 7:fix(v)[4:call[3:h] 6:seq[5:'0]] 9:seq[8:'2]]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trimmed(text), expected) << text;
}

TEST(Trim, WhichInitsMayHaveAnEffect) {
  OptimRun r;
  const std::pair<const char*, bool> cases[] = {
      {"(function f () (g))", false}, {"1", false}, {"x", false},     {"(g)", true},
      {"(set! x 1)", true},           {"(if 1 2 3)", true}, {"(begin 1 x)", false}, {"(begin (g) 1)", true},
      {"(fix (f) ((function f () (g))) f)", false}, {"(fix (a) ((g)) 1)", true}, {"(fix (a) (1) (g))", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(init_may_have_effect(convert(text)), expected) << text;
}

TEST(Trim, AllReachableKeepsTheNodeItself) {
  OptimRun r;
  Node* tree = counted("(fix (a b) (b 1) a)", r.context);
  const std::int64_t id = tree->id, size = tree->size;
  NodeList old = tree->subs;
  Node* out = trim_unreachable(tree, r.context);
  EXPECT_EQ(out, tree);
  EXPECT_EQ(out->id, id);
  EXPECT_EQ(out->size, size);
  EXPECT_EQ(to_vector(out->subs), to_vector(old));
}

TEST(Trim, DroppingTheFirstAndTheThird) {
  OptimRun r;
  Node* tree = counted("(fix (a b c) (1 2 3) b)", r.context);
  Node* second = tree->subs->tail->head;
  Node* body = last(tree->subs);
  const std::int64_t next = r.run.globals.node_id_counter.get();
  Node* out = trim_unreachable(tree, r.context);
  EXPECT_NE(out, tree);
  EXPECT_EQ(out->id, next);
  EXPECT_EQ(to_vector(out->subs), (std::vector<Node*>{second, body}));
  EXPECT_EQ(out->size, 1 + second->size + body->size);
  EXPECT_EQ(out->flags, 0);
}

TEST(Trim, LetsStayAndFixesInsideThemAreTrimmed) {
  EXPECT_EQ(trimmed("(let-splat ((x (fix (a b) (1 2) a))) (fix (c) (3) x))"),
            "10:let(x)[11:fix(a)[0:'1 3:seq[2:a]] 9:seq[12:fix()[7:seq[6:x]]]]");
}

TEST(Trim, ReachabilityFollowsTheGraph) {
  OptimRun r;
  counted("(fix (a b c d) ((function a () (b)) (function b () (a)) (function c () (d)) (function d () 1)) (c))",
          r.context);
  Trimmer t(r.context);
  t.walk(intern("b"));
  EXPECT_EQ(names_of(t.visited()->get()), "a b");
  t.walk(intern("zz"));  // not a key: nothing
  t.walk(sym::top);
  EXPECT_EQ(names_of(t.visited()->get()), "top a b c d");
}

}  // namespace
}  // namespace ombrel
