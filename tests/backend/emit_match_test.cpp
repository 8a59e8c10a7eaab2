// Register moves, fallback regions, failure jumps and the two case switches: their layouts, where the
// stream goes on afterwards, and the failures with what was written before them.
#include <gtest/gtest.h>

#include "core/run.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/emit_recorder.h"
#include "tests/support/lists.h"

namespace ombrel {
namespace {

using test::names;
using test::streams;
using testing::declare;
using testing::declare_prelude;
using testing::emitted;
using testing::fatal_text;
using testing::into;
using testing::regs;

// A stream that writes one recognisable line and ends: a return of register r.
const Insn* ret(std::int64_t r) { return insn_ret(r); }

// The rows fix which of the three registers matter. A source that is neither -1 nor the
// destination is copied into the destination and the target is ignored: 2, 4, 5 writes r2 = r4.
// Otherwise the destination is copied on into the target, so 2, -1, 5 and 2, 2, 5 both write r5 =
// r2, and nothing is written when the target is -1 or the destination itself.
TEST(EmitMove, Table) {
  Session session;
  Context context;
  struct Case {
    std::int64_t dst, src, target;
    std::string line;
  } cases[] = {
      {2, -1, 5, "r5 = r2;\n"}, {2, -1, 2, ""},          {2, -1, -1, ""}, {2, 4, 5, "r2 = r4;\n"},
      {2, 4, -1, "r2 = r4;\n"}, {2, 2, 5, "r5 = r2;\n"}, {2, 2, -1, ""},  {12, 10, 0, "r12 = r10;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dst) + " " + std::to_string(c.src) + " " + std::to_string(c.target));
    const auto r = emitted(context, insn_move(c.dst, c.src, into(c.target)), 1);
    EXPECT_EQ(r.out, "");
    // A move that writes nothing must leave no blank or empty line behind. The return comes from
    // into() and shows that the stream went on past the move.
    EXPECT_EQ(r.lines, (c.line.empty() ? "" : "  " + c.line) + "  ZOLT_RETURN(0);\n");
  }
  // A move that ends a stream has no target to read.
  const auto r = emitted(context, insn_move(2, 4, cont_nil()));
  // A copy from 4 to 2 would not use the target, yet the target is read before anything is
  // written, so no line comes out.
  EXPECT_EQ(r.lines, "");
  EXPECT_EQ(r.out, fatal_text("", "\"k/target\""));
}

TEST(EmitFatbar, RegionAndFailJumps) {
  Session session;
  Context context;
  // fatbar 4 at level 2, its body failing with one pop, its fallback a return; then the continuation.
  const Insn* body = insn_fail(4, 1);
  const Insn* x = insn_fatbar(4, body, ret(7), into(3));
  const auto r = emitted(context, x, 2);
  EXPECT_EQ(r.out, "");
  // The fallback sits behind its label, so the body must jump over it to fatbar_4_over; that jump
  // is written even here, where the body has already left through a failure jump. The lone
  // semicolon gives the closing label a statement to stand on, whatever the continuation writes
  // next.
  EXPECT_EQ(r.lines,
            "    lenv = ((object *)lenv)[1];\n"
            "    goto fatbar_4;\n"
            "    goto fatbar_4_over;\n"
            "    fatbar_4:\n"
            "    ZOLT_RETURN(7);\n"
            "    fatbar_4_over: ;\n"
            "    ZOLT_RETURN(0);\n");
  EXPECT_EQ(r.level, 2);

  // A pop of n walks n links up lenv before the jump: n stars in the cast and n times [1], so 3
  // gives ((object ***)lenv)[1][1][1]. Zero and -1 both leave lenv alone.
  struct Case {
    std::int64_t pop;
    std::string lines;
  } cases[] = {
      {0, "goto fatbar_3;\n"},
      {-1, "goto fatbar_3;\n"},
      {1, "lenv = ((object *)lenv)[1];\ngoto fatbar_3;\n"},
      {2, "lenv = ((object **)lenv)[1][1];\ngoto fatbar_3;\n"},
      {3, "lenv = ((object ***)lenv)[1][1][1];\ngoto fatbar_3;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pop);
    // The stream ends with the jump.
    EXPECT_EQ(emitted(context, insn_fail(3, c.pop)).lines, c.lines);
  }
}

TEST(EmitFatbar, NestedRegionLiesInsideTheOuterBody) {
  Session session;
  Context context;
  // The inner fallback and the inner continuation both fail to region 0, whose label comes only
  // after the whole inner region. The outer jump over its own fallback follows these two jumps.
  const Insn* inner = insn_fatbar(1, insn_fail(1, 0), insn_fail(0, 0), cont_k(-1, nullptr, insn_fail(0, 0)));
  const Insn* outer = insn_fatbar(0, inner, ret(2), into(0));
  EXPECT_EQ(emitted(context, outer).lines,
            "goto fatbar_1;\ngoto fatbar_1_over;\nfatbar_1:\ngoto fatbar_0;\nfatbar_1_over: ;\ngoto fatbar_0;\n"
            "goto fatbar_0_over;\nfatbar_0:\nZOLT_RETURN(2);\nfatbar_0_over: ;\nZOLT_RETURN(0);\n");
}

TEST(EmitNvcase, Layouts) {
  Session session;
  Context context;
  declare_prelude(context);
  declare(context, "t", {"a", "b", "c"});
  declare(context, "one", {"only"});
  // b has two fields, c one; a none.
  auto* t = const_cast<Datatype*>(*alist_lookup(context.datatypes, intern("t")));
  // The field count picks the tag: UITAG for an alternative without fields, UOTAG for one with
  // fields, numbered by its place in the declaration. So a is UITAG(0), b UOTAG(1) and c UOTAG(2).
  // The counts have to be set before emission reads the table.
  const_cast<Alt*>(t->get(intern("b")))->arity = 2;
  const_cast<Alt*>(t->get(intern("c")))->arity = 1;
  const_cast<Alt*>((*alist_lookup(context.datatypes, sym::list))->get(sym::cons))->arity = 2;
  const_cast<Alt*>((*alist_lookup(context.datatypes, sym::symbol))->get(sym::t))->arity = 2;
  // Returns of 10, 11, 12 mark the listed alternatives in order and 99 the else, so the numbers
  // show which stream landed in which block. With an else, the else is the default and each listed
  // alternative gets a case. Without one, the last listed alternative is the default and its tag
  // is not printed, as c in the complete row. If the datatype has a single alternative there is
  // nothing to test, and its stream is written bare.
  struct Case {
    const char* what;
    const char* dt;
    std::initializer_list<const char*> alts;
    bool with_else;
    std::int64_t level;
    std::string lines;
  } cases[] = {
      {"else", "t", {"b", "a"}, true, 0,
       "switch (get_case (r3)) {\n"
       "  case (UOTAG(1)): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  case (UITAG(0)): {\n    ZOLT_RETURN(11);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(99);\n  }\n"
       "}\n"},
      {"complete", "t", {"b", "a", "c"}, false, 0,
       "switch (get_case (r3)) {\n"
       "  case (UOTAG(1)): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  case (UITAG(0)): {\n    ZOLT_RETURN(11);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(12);\n  } break;\n"
       "}\n"},
      {"only an else", "t", {}, true, 1,
       "  switch (get_case (r3)) {\n    default: {\n      ZOLT_RETURN(99);\n    }\n  }\n"},
      {"one of many", "t", {"c"}, true, 0,
       "switch (get_case (r3)) {\n  case (UOTAG(2)): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(99);\n  }\n}\n"},
      {"bare single alternative", "one", {"only"}, false, 1, "  ZOLT_RETURN(10);\n"},
      {"bool", "bool", {"true", "false"}, false, 0,
       "switch (get_case (r3)) {\n  case ((zolt_int)ZOLT_TRUE): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(11);\n  } break;\n}\n"},
      {"list", "list", {"cons", "nil"}, false, 0,
       "switch (get_case (r3)) {\n  case (TC_PAIR): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(11);\n  } break;\n}\n"},
      {"list nil first", "list", {"nil"}, true, 0,
       "switch (get_case (r3)) {\n  case (TC_NIL): {\n    ZOLT_RETURN(10);\n  } break;\n"
       "  default: {\n    ZOLT_RETURN(99);\n  }\n}\n"},
      // symbol declares one alternative: bare.
      {"symbol", "symbol", {"t"}, false, 0, "ZOLT_RETURN(10);\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListBuilder<const Insn*> b;
    for (std::size_t i = 0; i < c.alts.size(); ++i) b.push(ret(10 + static_cast<std::int64_t>(i)));
    const Maybe<const Insn*> else_body = c.with_else ? Maybe<const Insn*>(ret(99)) : Maybe<const Insn*>();
    const Insn* x = insn_nvcase(3, intern(c.dt), names(c.alts), b.finish(), else_body, into(0));
    const auto r = emitted(context, x, c.level);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.lines, c.lines + std::string(static_cast<std::size_t>(2 * c.level), ' ') + "ZOLT_RETURN(0);\n");
    EXPECT_EQ(r.level, c.level);
  }
  // symbol:t's tag, where a switch is written: with a second alternative beside it.
  Context two;
  // A fresh context is needed because symbol in the first one has a single alternative, so its tag
  // would not be printed.
  declare(two, "symbol", {"t", "u"});
  const_cast<Alt*>((*alist_lookup(two.datatypes, sym::symbol))->get(sym::t))->arity = 2;
  const Insn* x = insn_nvcase(12, sym::symbol, names({"t"}), streams({ret(1)}), Maybe<const Insn*>(ret(2)), into(0));
  EXPECT_EQ(emitted(two, x).lines,
            "switch (get_case (r12)) {\n  case (TC_SYMBOL): {\n    ZOLT_RETURN(1);\n  } break;\n"
            "  default: {\n    ZOLT_RETURN(2);\n  }\n}\nZOLT_RETURN(0);\n");
}

TEST(EmitNvcase, NestedCaseSitsTwoLevelsDeeper) {
  Session session;
  Context context;
  declare_prelude(context);
  const Insn* inner =
      insn_nvcase(2, sym::bool_, names({"true", "false"}), streams({ret(5), ret(6)}), {}, cont_k(-1, nullptr, ret(7)));
  // The outer switch at level 1 puts its cases at 2 and their streams at 3, so the inner switch
  // starts with six blanks. The inner continuation, the return of 7, stays inside the outer
  // default block, ahead of its break.
  const Insn* outer = insn_nvcase(1, sym::list, names({"nil", "cons"}), streams({ret(4), inner}), {}, into(0));
  EXPECT_EQ(emitted(context, outer, 1).lines,
            "  switch (get_case (r1)) {\n"
            "    case (TC_NIL): {\n      ZOLT_RETURN(4);\n    } break;\n"
            "    default: {\n"
            "      switch (get_case (r2)) {\n"
            "        case ((zolt_int)ZOLT_TRUE): {\n          ZOLT_RETURN(5);\n        } break;\n"
            "        default: {\n          ZOLT_RETURN(6);\n        } break;\n"
            "      }\n"
            "      ZOLT_RETURN(7);\n"
            "    } break;\n"
            "  }\n"
            "  ZOLT_RETURN(0);\n");
}

TEST(EmitNvcase, Failures) {
  Session session;
  Context context;
  declare_prelude(context);
  declare(context, "t", {"a", "b"});
  // The datatype first: nothing written.
  auto r = emitted(context, insn_nvcase(1, intern("nope"), names({"a"}), streams({ret(1)}), {}, into(0)));
  EXPECT_EQ(r.lines, "");
  EXPECT_EQ(r.out, fatal_text("emit-nvcase", "nope"));
  // An unknown alternative after a written block; the default's tag is taken too.
  r = emitted(context, insn_nvcase(1, intern("t"), names({"a", "zz"}), streams({ret(1), ret(2)}), {}, into(0)));
  // Lines go out as the alternatives are met, so the finished block for a stays and the switch is
  // left unclosed. Though zz is last and its tag would not be printed, it is looked up all the
  // same.
  EXPECT_EQ(r.lines, "switch (get_case (r1)) {\n  case (UITAG(0)): {\n    ZOLT_RETURN(1);\n  } break;\n");
  EXPECT_EQ(r.out, fatal_text("no such alt in datatype", "zz"));
  // Fewer streams than names.
  r = emitted(context, insn_nvcase(1, intern("t"), names({"a", "b"}), streams({ret(1)}), {}, into(0)));
  EXPECT_EQ(r.out, fatal_text("", "\"list index out of range\""));
}

TEST(EmitPvcase, LayoutAndFailures) {
  Session session;
  Context context;
  // Labels numbered as the typing meets them: red 0, green 1, ..., blue 5.
  const char* order[] = {"red", "green", "x", "yellow", "y", "blue"};
  std::int64_t n = 0;
  for (const char* l : order) context.variant_labels = alist_entry(intern(l), n++, context.variant_labels);
  // Tags take the typing's number for the label, not the place among the alternatives: yellow
  // comes first but is UITAG(3). The second list gives the field counts, so red with two fields is
  // UOTAG(0). Blue is last and becomes the default, so its number 5 is not printed.
  const Insn* x = insn_pvcase(2, names({"yellow", "red", "blue"}), regs({0, 2, 1}), streams({ret(3), ret(4), ret(5)}),
                              {}, into(0));
  auto r = emitted(context, x, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.lines,
            "  switch (get_case_noint (r2)) {\n"
            "    case (UITAG(3)): {\n      ZOLT_RETURN(3);\n    } break;\n"
            "    case (UOTAG(0)): {\n      ZOLT_RETURN(4);\n    } break;\n"
            "    default: {\n      ZOLT_RETURN(5);\n    } break;\n"
            "  }\n"
            "  ZOLT_RETURN(0);\n");
  EXPECT_EQ(r.level, 1);
  // No alternatives; one alternative, the default.
  EXPECT_EQ(emitted(context, insn_pvcase(12, nullptr, nullptr, nullptr, {}, into(0))).lines,
            "switch (get_case_noint (r12)) {\n}\nZOLT_RETURN(0);\n");
  // Unlike nvcase on a datatype with one alternative, a single variant alternative keeps its
  // switch.
  EXPECT_EQ(emitted(context, insn_pvcase(1, names({"blue"}), regs({1}), streams({ret(3)}), {}, into(0))).lines,
            "switch (get_case_noint (r1)) {\n  default: {\n    ZOLT_RETURN(3);\n  } break;\n}\nZOLT_RETURN(0);\n");

  // An else is refused before anything is written, even with every label known.
  r = emitted(context, insn_pvcase(1, names({"red"}), regs({0}), streams({ret(3)}), Maybe<const Insn*>(ret(4)),
                                   into(0)));
  EXPECT_EQ(r.lines, "");
  EXPECT_EQ(r.out, fatal_text("", "\"pvcase else-clause NYI\""));
  // The last label, never written, must still be known.
  r = emitted(context, insn_pvcase(1, names({"red", "purple"}), regs({0, 0}), streams({ret(3), ret(4)}), {}, into(0)));
  EXPECT_EQ(r.lines, "switch (get_case_noint (r1)) {\n  case (UITAG(0)): {\n    ZOLT_RETURN(3);\n  } break;\n");
  EXPECT_EQ(r.out, fatal_text("variant constructor never called", "purple"));
  // A labels list shorter than the alternatives; longer ones are ignored.
  r = emitted(context, insn_pvcase(1, names({"red"}), regs({0, 0}), streams({ret(3), ret(4)}), {}, into(0)));
  EXPECT_EQ(r.out, fatal_text("", "\"list index out of range\""));
  // The streams set the number of alternatives here, not the labels: one stream against two labels
  // ends normally, while two streams against one label, as in the call before, run off the end of
  // the labels.
  r = emitted(context, insn_pvcase(1, names({"red", "blue"}), regs({0, 0, 7}), streams({ret(3)}), {}, into(0)));
  EXPECT_EQ(r.out, "");
}

// A label the typing never numbered but the program as written builds lost its constructions to the
// optimiser: its alternative is left out, wherever it stands; one built nowhere is still refused.
TEST(EmitPvcase, DroppedLabelsGetNoAlternative) {
  Session session;
  Context context;
  // Only red and green have numbers. Gone and lost are merely in the list of built labels, which
  // lets them be dropped; purple below is in neither and ends the run.
  context.variant_labels = alist_entry(intern("red"), std::int64_t{0}, context.variant_labels);
  context.variant_labels = alist_entry(intern("green"), std::int64_t{1}, context.variant_labels);
  context.built_variant_labels = names({"gone", "red", "green", "lost"});
  const std::string red = "  case (UOTAG(0)): {\n    ZOLT_RETURN(1);\n  } break;\n";
  const std::string green_default = "  default: {\n    ZOLT_RETURN(2);\n  } break;\n";
  // The default goes by the place in the full list, dropped labels included. In red, green, gone
  // the last place belongs to gone, so green keeps its own case and the switch has no default; in
  // gone, red, green the last is green, which becomes the default. With both labels dropped the
  // switch is empty.
  struct Case {
    std::vector<const char*> labels;
    std::string body;
  } cases[] = {
      {{"gone", "red", "green"}, red + green_default},
      {{"red", "gone", "green"}, red + green_default},
      // The last written alternative needs its tag when a dropped one follows it.
      {{"red", "green", "gone"}, red + "  case (UOTAG(1)): {\n    ZOLT_RETURN(2);\n  } break;\n"},
      {{"gone", "red", "lost", "green"}, red + green_default},
      {{"gone", "lost"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const Symbol*> labels;
    std::vector<std::int64_t> arities(c.labels.size(), 1);
    std::vector<const Insn*> bodies;
    for (const char* l : c.labels) {
      const std::string_view name(l);
      labels.push_back(intern(name));
      // The 9 marks the stream of a dropped label, which must not turn up in the output.
      bodies.push_back(ret(name == "red" ? 1 : name == "green" ? 2 : 9));
    }
    auto r = emitted(context, insn_pvcase(1, list_from(labels), list_from(arities), list_from(bodies), {}, into(0)));
    EXPECT_EQ(r.out, "") << c.labels.size();
    EXPECT_EQ(r.lines, "switch (get_case_noint (r1)) {\n" + c.body + "}\nZOLT_RETURN(0);\n") << c.labels.size();
  }
  auto r = emitted(context, insn_pvcase(1, names({"red", "purple"}), regs({1, 1}), streams({ret(1), ret(2)}), {},
                                        into(0)));
  EXPECT_EQ(r.out, fatal_text("variant constructor never called", "purple"));
}

}  // namespace
}  // namespace ombrel
