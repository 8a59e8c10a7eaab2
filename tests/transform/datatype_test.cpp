// Datatype declarations: the datatype object's alternatives, type variables and schemes, the table, the
// dump, and the declaration's reports.
#include <gtest/gtest.h>

#include "tests/transform/transform_fixture.h"
#include "transform/datatype.h"

namespace ombrel {
namespace {

using test::TransformRun;
using testing::fatal_text;

// The reader yields a list of forms; the first form's items without their head word are what
// declare_datatype takes. A new datatype goes to the front of the context's table, so the front
// entry is the one just declared.
const Datatype* declare(TransformRun& run, std::string_view text) {
  declare_datatype(run.context, run.read(text)->head->items->tail);
  return run.context.datatypes->value;
}

std::string scheme_text(const TypeScheme* s) {
  std::string out = "gens";
  for (const Type* t : each(s->gens)) out += " " + type_repr(t);
  return out + ": " + type_repr(s->type);
}

// A console of its own keeps the dump apart from whatever the run has printed.
std::string dumped(const Datatype* d) {
  Console c;
  c.capture();
  print_datatype(c, d);
  return c.captured();
}

TEST(Datatype, TreeExample) {
  TransformRun run;
  // Uses up t0 to t6, so the declaration's 'a becomes t7 and the expected texts show that
  // numbering continues from the run's counter.
  for (int i = 0; i < 7; ++i) new_tvar();
  const Datatype* tree = declare(run, "(datatype tree (:leaf) (:node (tree 'a) 'a (tree 'a)))");
  EXPECT_EQ(tree->name, intern("tree"));
  EXPECT_EQ(tree->get_nalts(), 2);
  const Alt* leaf = tree->get(intern("leaf"));
  const Alt* node = tree->get(intern("node"));
  EXPECT_EQ(leaf->index, 0);
  EXPECT_EQ(leaf->arity, 0);
  EXPECT_EQ(node->index, 1);
  EXPECT_EQ(node->arity, 3);
  EXPECT_EQ(scheme_text(tree->get_scheme()), "gens t7: tree(t7)");
  EXPECT_EQ(scheme_text(tree->get_alt_scheme(intern("node"))), "gens t7: (tree(t7), t7, tree(t7))->tree(t7)");
  // One variable per quoted name, the same object in every field and on every call.
  EXPECT_EQ(node->types->tail->head, tree->get_tvars()->head);
  EXPECT_EQ(tree->get_tvars()->head, tree->get_tvars()->head);
  // The dump goes from the last alternative to the first, though the indexes count in declaration
  // order. An alternative without fields still prints the space after its name.
  EXPECT_EQ(dumped(tree), "(datatype tree\n  (:node tree(t7) t7 tree(t7))\n  (:leaf )\n  )\n");
}

// In the second case 'b is met first and takes t0, leaving t1 for 'a. The scheme of x still lists
// t1, which its one field never mentions, because the result type e(t0, t1) needs both.
TEST(Datatype, TypeVariablesInOrderOfFirstAppearance) {
  struct Case {
    const char* declaration;
    const char* tvars;
    const char* alt;
    const char* alt_scheme;
  } cases[] = {
      {"(datatype pair (:mk 'a 'b))", "t0 t1", "mk", "gens t0 t1: (t0, t1)->pair(t0, t1)"},
      {"(datatype e (:x 'b) (:y 'a 'b))", "t0 t1", "x", "gens t0 t1: t0->e(t0, t1)"},
      {"(datatype t)", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh run for each case starts the numbering at t0 again.
    TransformRun run;
    const Datatype* d = declare(run, c.declaration);
    std::string tvars;
    for (const Type* t : each(d->get_tvars())) tvars += (tvars.empty() ? "" : " ") + type_repr(t);
    EXPECT_EQ(tvars, c.tvars) << c.declaration;
    // The datatype without alternatives has a null name here, which must not reach intern.
    if (c.alt) {
      EXPECT_EQ(scheme_text(d->get_alt_scheme(intern(c.alt))), c.alt_scheme) << c.declaration;
    }
  }
  TransformRun run;
  const Datatype* t = declare(run, "(datatype t)");
  EXPECT_EQ(t->get_nalts(), 0);
  // With no type variables the result type prints as the bare name, without parentheses.
  EXPECT_EQ(scheme_text(t->get_scheme()), "gens: t");
  EXPECT_EQ(dumped(t), "(datatype t\n  )\n");
}

// The second :a does not replace the first: both count and keep their own index, 0 and 1. Lookup
// by name stops at the later one, so only iteration and the dump still reach the earlier.
TEST(Datatype, RepeatedAlternativesAreKeptTheLaterFoundFirst) {
  TransformRun run;
  const Datatype* t = declare(run, "(datatype t (:a) (:a int))");
  EXPECT_EQ(t->get_nalts(), 2);
  EXPECT_EQ(t->get(intern("a"))->index, 1);
  std::string visits;
  t->iterate([&](const Symbol* n, const Alt* a) { visits += std::string(n->name) + std::to_string(a->index) + " "; });
  EXPECT_EQ(visits, "a1 a0 ");
  EXPECT_EQ(dumped(t), "(datatype t\n  (:a int)\n  (:a )\n  )\n");
}

TEST(Datatype, TableNewestFirstLookupsFindTheLater) {
  TransformRun run;
  const Datatype* first = declare(run, "(datatype t (:a))");
  const Datatype* second = declare(run, "(datatype t (:b))");
  // Redeclaring t adds an entry in front, and the lookup stops there. The older datatype stays in
  // the table behind it, the same object as before.
  EXPECT_EQ(*alist_lookup(run.context.datatypes, intern("t")), second);
  EXPECT_EQ(run.context.datatypes->rest->value, first);
}

// The reported object narrows with the failure: everything after the head word for a malformed
// declaration, the one alternative for a bad alt, the type alone for a bad type. A case that gives
// no status expects 1. The name x:a differs from :a only in having x where the printed form shows
// nil, and that is enough to reject it.
TEST(Datatype, Failures) {
  struct Case {
    const char* declaration;
    const char* message;
    const char* object;
    int status = 1;
  } cases[] = {
      {"(datatype)", "malformed datatype", "()", 10},
      {"(datatype 5 (:a))", "malformed datatype", "({u5 5} {u0 ({u9 nil a})})"},
      {"(datatype t (x:a))", "malformed alt in datatype", "{u0 ({u9 x a})}"},
      {"(datatype t (:b) 5)", "malformed alt in datatype", "{u5 5}"},
      {"(datatype t ((:a) int))", "malformed alt in datatype", "{u0 ({u0 ({u9 nil a})} {u1 int})}"},
      {"(datatype t ())", "malformed alt in datatype", "{u0 ()}"},
      {"(datatype t (:a 5))", "bad type", "{u5 5}"},
      {"(datatype t (:a (int ->)))", "bad arrow type", "({u1 int} {u1 ->})"},
  };
  for (const auto& c : cases) {
    TransformRun run;
    auto r = run.outcome(std::string(c.declaration) + " 1");
    EXPECT_EQ(r.out, fatal_text(c.message, c.object)) << c.declaration;
    EXPECT_EQ(r.status, c.status) << c.declaration;
  }
  TransformRun run;
  const Datatype* t = declare(run, "(datatype t (:a))");
  // The unary plus turns each lambda into a plain function pointer, giving both list elements one
  // type. Either lookup must end in the same fatal report, naming the missing alternative.
  for (auto call : {+[](const Datatype* d) { d->get(intern("b")); },
                    +[](const Datatype* d) { d->get_alt_scheme(intern("b")); }}) {
    auto r = testing::outcome_of([&](Console&) { call(t); });
    EXPECT_EQ(r.out, fatal_text("no such alt in datatype", "b"));
  }
}

}  // namespace
}  // namespace ombrel
