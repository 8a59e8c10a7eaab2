// The variable-information table: records, flags, the dump on a failed lookup, and the two services
// beside it.
#include <gtest/gtest.h>

#include "analysis/var_info.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::fatal_of;
using test::NodeRun;
using test::report1;

// The name column starts after 35 characters and is padded to 30; with the line break that makes
// 66, the size the first test checks.
const std::string kHeader = "   refs  sets calls  mult   flags  name                          \n";

TEST(VarInfo, TheDumpOfAFailedLookup) {
  NodeRun run;
  Context context;
  const Symbol* fact = intern("fact_2");
  add_var(fact, context);
  add_var(sym::top, context);
  VarInfo* f = vars_get_var(context, fact);
  f->refs = 2;
  f->calls = 2;
  vars_set_flag_bang(context, fact, vflag_recursive);
  // Flags accumulate: the recursive bit set just before and the function bit make 5, and setting
  // one again changes nothing. The dump prints them in binary, hence 101, and leaves zero blank.
  EXPECT_EQ(vars_set_flag_bang(context, fact, vflag_function), 5);
  EXPECT_EQ(vars_set_flag_bang(context, fact, vflag_function), 5);
  test::Fatal r = fatal_of([&] { vars_get_var(context, intern("y_9")); });
  EXPECT_EQ(kHeader.size(), 66u);
  // The dump precedes the error, and top precedes fact_2 although added after it.
  EXPECT_EQ(r.report, "vars = {\n" + kHeader +
                          "       0     0     0     0         top                           \n"
                          "       2     0     2     0    101  fact_2                        \n"
                          "}\n" +
                          report1("vars-get-var: no such var", "y_9"));
}

TEST(VarInfo, DumpEdges) {
  NodeRun run;
  Context context;
  EXPECT_EQ(fatal_of([&] { vars_set_flag_bang(context, intern("x"), 1); }).report,
            "vars = {\n" + kHeader + "}\n" + report1("vars-get-var: no such var", "x"));
  const Symbol* exact = intern(std::string(30, 'n'));
  const Symbol* longer = intern(std::string(32, 'm'));
  add_var(exact, context);
  add_var(longer, context);
  vars_get_var(context, exact)->refs = 123456;
  vars_get_var(context, longer)->sets = 1234567;
  // Widths are minimums: the 32-letter name is not cut, and the seven digits of 1234567 fill more
  // than their six places, so they touch the 0 before them.
  EXPECT_EQ(vars_dump(context), "vars = {\n" + kHeader + "  123456     0     0     0         " + std::string(30, 'n') +
                                    "\n       01234567     0     0         " + std::string(32, 'm') + "\n}\n");
}

// f is bound by the letrec and by its function, x by both functions, yet each is listed once.
// Replacing the f entered beforehand would lose its 9 calls.
TEST(VarInfo, AddVarsRecordsBindersOnceInPreorder) {
  NodeRun run;
  Context context;
  Node* tree = convert("(letrec ((f (function f (x y) (let-splat ((z 1)) u)))) (function g (x) v))");
  add_var(intern("f"), context);
  vars_get_var(context, intern("f"))->calls = 9;
  add_vars(tree, context);
  std::string names;
  context.var_info->iterate([&](const Symbol* s, VarInfo*) { names += std::string(s->name) + " "; });
  // Ordered by index: f, x, y, z, g as the reader met them; u and v are never bound.
  EXPECT_EQ(names, "f x y z g ");
  EXPECT_EQ(vars_get_var(context, intern("f"))->calls, 9);
}

TEST(VarInfo, LabelCodesAndSuffixes) {
  NodeRun run;
  Context context;
  const Symbol *a = intern("a"), *b = intern("b");
  // The code is the number stored in the pair, not the position: a comes second here and still has
  // code 0.
  context.record_labels = cons(Pair<const Symbol*, std::int64_t>{b, 1},
                               cons(Pair<const Symbol*, std::int64_t>{a, 0}, RecordLabelTable{nullptr}));
  EXPECT_EQ(lookup_label_code(a, context), 0);
  EXPECT_EQ(lookup_label_code(b, context), 1);
  EXPECT_EQ(fatal_of([&] { lookup_label_code(intern("c"), context); }).report, report1("lookup-label-code", "c"));
  const Symbol* existing = intern("x_i3");
  // Pointer equality shows the result is interned: the existing x_i3 is found again.
  EXPECT_EQ(symbol_add_suffix(intern("x"), "_i3"), existing);
  EXPECT_EQ(symbol_add_suffix(a, ""), a);
  EXPECT_EQ(symbol_add_suffix(a, "_i0")->name, "a_i0");
}

}  // namespace
}  // namespace ombrel
