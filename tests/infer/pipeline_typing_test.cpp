// The pipeline from core forms through typing: the real node builder, renamer, optimiser rounds,
// components and type inference, with a stand-in transformer that hands on core forms read from text.
#include <gtest/gtest.h>

#include "driver/pipeline.h"
#include "front/reader.h"
#include "state/globals.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"
#include "types/type.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::outcome_of;

// Runs the stretch on one core form; every run that types goes on through the CPS conversion and ends
// normally there.
testing::Outcome run_core(std::string_view core, bool verbose = false) {
  test::NodeRun run;
  Context context;
  context.options.verbose = verbose;
  return outcome_of([&](Console& c) {
    Console quiet;
    quiet.capture();
    const Sexp* form = read_string(quiet, core)->head;
    Passes passes = pipeline_passes();
    passes.transform = [form](Console&, Context&, SpecialFormTable, const Sexp*) { return form; };
    run_pipeline(c, context, make_special_form_table(), sexp_list(SexpList{nullptr}), passes);
  });
}

const std::string kCpsStop = "#u\n";

bool typed(const testing::Outcome& r) { return r.out.ends_with("typing...\n" + kCpsStop); }
bool type_error(const testing::Outcome& r) {
  return r.out.find("\nType Error:\n\t") != std::string::npos && r.out.ends_with(fatal_text("", "\"type error\""));
}

TEST(PipelineTyping, RecursiveIdentityIsPolymorphicLetBoundIsNot) {
  auto fix_bound = run_core(
      "(fix (id) ((function id (x) (if (%%cexp (int -> bool) \"%0\" 1) x (id x))))"
      "  (id 1) (id \"s\"))");
  EXPECT_TRUE(typed(fix_bound)) << fix_bound.out;
  auto let_bound = run_core(
      "(let-splat ((id (function id (x) (if (%%cexp (int -> bool) \"%0\" 1) x x))))"
      "  (id 1) (id \"s\"))");
  EXPECT_TRUE(type_error(let_bound)) << let_bound.out;
  EXPECT_EQ(let_bound.status, 1);
}

TEST(PipelineTyping, MutualRecursionEnds) {
  auto r = run_core(
      "(fix (f g) ((function f (x) (g x)) (function g (y) (f y))) (f 1))");
  EXPECT_TRUE(typed(r)) << r.out;
}

TEST(PipelineTyping, VerboseTranscriptListsTheTypedTree) {
  auto r = run_core("(fix (f) ((function f (x) x)) (f 1))", true);
  const std::size_t typing = r.out.find("typing...\n");
  ASSERT_NE(typing, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("after second round:\n"), std::string::npos);
  EXPECT_NE(r.out.find("strongly-connected components:\n"), std::string::npos);
  const std::string after = r.out.substr(typing);
  EXPECT_EQ(after.rfind("typing...\n\n-- after typing --\n\n", 0), 0u) << after;
  EXPECT_TRUE(after.ends_with(" : int\n\n" + kCpsStop)) << after;
  EXPECT_EQ(after.find(" : ?"), std::string::npos) << after;
  auto quiet = run_core("(fix (f) ((function f (x) x)) (f 1))");
  EXPECT_EQ(quiet.out.find("-- after typing --"), std::string::npos);
}

TEST(PipelineTyping, TypeErrorReportRightAfterTyping) {
  auto r = run_core("(if 1 2 3)");
  const std::size_t typing = r.out.find("typing...\n");
  ASSERT_NE(typing, std::string::npos) << r.out;
  const std::string after = r.out.substr(typing + 10);
  EXPECT_EQ(after.rfind("\n\n", 0), 0u) << after;
  EXPECT_NE(after.find("conditional : ?\n"), std::string::npos) << after;
  EXPECT_TRUE(after.ends_with("\nType Error:\n\tint\n\tbool\n" + fatal_text("", "\"type error\""))) << after;
}

// ^f returns itself, so its type resolves to a moo. (h 1) binds the moo's variable in h's type, which
// ^g's result shares: ^g must not be generic in a bound variable, so ((^g 0) "s") stays refused.
TEST(PipelineTyping, AVariableBoundInsideASharedMooIsNotGeneralised) {
  const std::string functions =
      "(fix (^id ^f ^g) ((function ^id (x) x) (function ^f (x) ^f) (function ^g (y) (let-splat ((h (^id ^f))) ";
  auto applied = run_core(functions + "(h 1) h))) ((^g 0) \"s\"))");
  EXPECT_TRUE(type_error(applied)) << applied.out;
  EXPECT_NE(applied.out.find("\nType Error:\n\tint\n\tstring\n"), std::string::npos) << applied.out;
  // Unapplied, h's instance stays open and ^g is used at string.
  auto unapplied = run_core(functions + "h))) ((^g 0) \"s\"))");
  EXPECT_TRUE(typed(unapplied)) << unapplied.out;
}

TEST(PipelineTyping, PrimitivesAreTypedThenConverted) {
  auto r = run_core("(%vcon (v 0))");
  EXPECT_TRUE(typed(r)) << r.out;
}

}  // namespace
}  // namespace ombrel
