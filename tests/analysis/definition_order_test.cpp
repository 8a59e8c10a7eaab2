// Values read before their definition: which reads count as certain, and the report with the name as
// written.
#include <gtest/gtest.h>

#include "analysis/definition_order.h"
#include "analysis/rename.h"
#include "tests/support/node_run.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using test::convert;
using test::NodeRun;
using testing::fatal_text;
using testing::outcome_of;

// The transcript of checking the renamed tree of `text`: the end of a run ("#u") when accepted.
std::string check(const char* text) {
  NodeRun run;
  Node* tree = convert(text);
  rename_tree(tree);
  return outcome_of([&](Console&) { check_definition_order(tree); }).out;
}

std::string read_early(const char* name) { return fatal_text("value read before its definition", name); }
std::string set_early(const char* name) { return fatal_text("value set before its definition", name); }

TEST(DefinitionOrder, CertainReadsAreRefused) {
  const std::pair<const char*, std::string> cases[] = {
      // A later value, and the init's own name.
      {"(fix (a b) ((%%cexp (int -> int) \"%0\" b) 41) a)", read_early("b")},
      {"(fix (a) ((%%cexp (int -> int) \"%0\" a)) a)", read_early("a")},
      // The first early read in evaluation order is named.
      {"(fix (a b c) ((g c b) 1 2) a)", read_early("c")},
      // Through a function of the group, and transitively through a second one.
      {"(fix (get a b) ((function get () b) (get) 41) a)", read_early("b")},
      {"(fix (f g a b) ((function f () (g)) (function g () (begin 1 b)) (f) 41) a)", read_early("b")},
      // A group defined inside a function the init calls, its value reading a later outer value.
      {"(fix (h a b) ((function h () (fix (y) (b) y)) (h) 1) a)", read_early("b")},
      // A summary keeps the latest name of each group, met deep in a chain or a ring or before the call.
      {"(fix (f1 f2 f3 c a b) ((function f1 () (begin c (f2))) (function f2 () (f3)) (function f3 () b) 1 (f1) 2) a)",
       read_early("b")},
      {"(fix (f1 f2 f3 c a b) ((function f1 () (begin b (f2))) (function f2 () (f3)) (function f3 () c) 1 (f1) 2) a)",
       read_early("b")},
      {"(fix (r1 r2 r3 c a b) ((function r1 () (begin c (r2))) (function r2 () (begin (r3) c))"
       " (function r3 () (begin (r1) b)) 1 (r1) 2) a)",
       read_early("b")},
      // Where a summary holds several early names, the latest is named.
      {"(fix (f g a b c) ((function f () (begin b (g))) (function g () c) (f) 1 2) a)", read_early("c")},
      // One summary touching two groups keeps a name of each: the outer one early, then the inner one.
      {"(fix (a b) ((fix (g z y) ((function g () (begin z b)) 1 (g)) y) 2) a)", read_early("b")},
      {"(fix (b a) (2 (fix (g y z) ((function g () (begin b z)) (g) 1) y)) a)", read_early("z")},
      // A set and a read of one name: the first met.
      {"(fix (f a b) ((function f () (begin (set! b 1) b)) (f) 2) a)", set_early("b")},
      {"(fix (f a b) ((function f () (begin b (set! b 1))) (f) 2) a)", read_early("b")},
      // Leaving out the function's own group keeps the outer group's name.
      {"(fix (h a b) ((function h () (fix (y z) ((h) 1) (begin b y))) (h) 1) a)", read_early("b")},
      // So does leaving out a group in a lambda applied on the spot inside the function.
      {"(fix (h a b) ((function h () ((function lambda () (fix (y) (b) y)))) (h) 1) a)", read_early("b")},
      // letrec runs its inits as written: a function defined after the value is not set yet.
      {"(letrec ((a (f 1)) (f (function f (x) x))) a)", read_early("f")},
      // Record and vector stores read the name.
      {"(fix (r later) ((begin (%rset (n) later 5) 0) 1) r)", read_early("later")},
      {"(fix (r v) ((%array-set () v 0 1) 1) r)", read_early("v")},
      // An assignment of a later name.
      {"(fix (a b) ((begin (set! b 3) 1) 2) a)", set_early("b")},
      // The test of an if, a case's subject, a let's inits and body, the first operand of a fatbar.
      {"(fix (a b) ((if b 1 2) 3) a)", read_early("b")},
      {"(fix (a b) ((%nvcase t b (x) (0) (1) (%match-error #f)) 3) a)", read_early("b")},
      {"(fix (a b) ((let-splat ((x 1)) b) 3) a)", read_early("b")},
      {"(fix (a b) ((%fatbar () b 0) 3) a)", read_early("b")},
      // A function applied on the spot runs its body.
      {"(fix (a b) (((function lambda (x) b) 1) 3) a)", read_early("b")},
      // A local group: its value inits and its body run with the init.
      {"(fix (a b) ((fix (y) (b) y) 3) a)", read_early("b")},
      {"(fix (a b) ((fix (y) (1) b) 3) a)", read_early("b")},
      // Inside a function body, checked on its own: made only, bound by a group, or in a lambda in that.
      {"(function g () (fix (x y) (y 2) x))", read_early("y")},
      {"(fix (g a) ((function g () (fix (x y) (y 2) x)) 1) a)", read_early("y")},
      {"(fix (g a) ((function g () (function lambda () (fix (x y) (y 2) x))) 1) a)", read_early("y")},
      // In an arm that does not count for the outer group, an inner group is still checked.
      {"(fix (a) ((if c (fix (x y) (y 2) x) 0)) a)", read_early("y")},
      // A name spelt with digits after an underscore keeps them.
      {"(fix (a x_1) (x_1 2) a)", read_early("x_1")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(check(text), expected) << text;
}

TEST(DefinitionOrder, ReadsThatMayNotRunPass) {
  const char* const cases[] = {
      // Earlier values, and functions defined first in a group of definitions.
      "(fix (a b) (1 (%%cexp (int -> int) \"%0\" a)) b)",
      "(fix (f a b) ((function f () a) 1 (f)) b)",
      // The arms of an if and of a case, the fallback of a fatbar.
      "(fix (a b) ((if c b 0) 1) a)",
      "(fix (a b) ((%nvcase t c (x) (0) (b) b) 3) a)",
      "(fix (a b) ((%fatbar () 0 b) 3) a)",
      // A function only made, and one passed as a value.
      "(fix (a b) ((function lambda () b) 1) a)",
      "(fix (f a b) ((function f () b) (map f xs) 1) a)",
      // A call through an assigned name, or through a let-bound one, is not followed.
      "(fix (f a b) ((function f () b) (begin (set! f g) (f)) 1) a)",
      "(fix (a b) ((let-splat ((f (function lambda () b))) (f)) 1) a)",
      // The body reads everything once the inits have run.
      "(fix (a b) (1 2) (g a b))",
      // A function calling itself in a cycle adds nothing more.
      "(fix (f g a b) ((function f () (g)) (function g () (f)) (f) 1) a)",
      // A group inside a function gets new slots at each call: its names are not the caller's.
      "(fix (h a) ((function h () (fix (y) (1) y)) (h)) a)",
      // Its own group's init calling it again: the summary keeps only the outer, earlier name.
      "(fix (h c a) ((function h () (fix (y z) ((h) 1) (begin c y))) 1 (h)) a)",
      // A group anywhere inside the function's body, here in a lambda applied on the spot, is the
      // function's own: a chain of such functions, and one whose group's init calls it again, which
      // would call it for ever before reading anything.
      "(fix (f0 f1 v) ((function f0 (x) ((function lambda () (fix (a) (x) a))))"
      " (function f1 (x) ((function lambda () (fix (b) ((f0 x)) b)))) (f1 0)) v)",
      "(fix (h a) ((function h () ((function lambda () (fix (y z) ((h) 1) (begin z y))))) (h)) a)",
      // A ring whose names are all earlier.
      "(fix (r1 r2 r3 c d a) ((function r1 () (begin d (r2))) (function r2 () (r3)) (function r3 () (begin c (r1)))"
      " 1 2 (r2)) a)",
  };
  for (const char* text : cases) EXPECT_EQ(check(text), "#u\n") << text;
}

TEST(DefinitionOrder, WrittenName) {
  NodeRun run;
  const std::pair<const char*, const char*> cases[] = {
      {"b_12", "b"}, {"x_1_3", "x_1"}, {"plain", "plain"}, {"_4", ""}, {"12", "12"}, {"a_", "a_"}, {"a_b", "a_b"}};
  for (const auto& [renamed, written] : cases) EXPECT_EQ(written_name(intern(renamed)), written) << renamed;
}

}  // namespace
}  // namespace ombrel
