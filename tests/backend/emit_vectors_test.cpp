// The vector and constructor primitives: their exact lines, the dead target, and the shape failures
// that stop the run before anything of the instruction is written.
#include <gtest/gtest.h>

#include "core/run.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/emit_recorder.h"

namespace ombrel {
namespace {

using testing::declare;
using testing::declare_prelude;
using testing::emitted;
using testing::fatal_text;
using testing::into;
using testing::regs;

// Only the middle entry varies between callers, because it is the field index that ends up in the
// emitted access: sexp_int(2) with register 4 gives UOBJ_GET(r4,2). The outer two merely fill out
// the three-entry shape; the "nvget any ends" case puts a string and an empty list there and
// expects the same form of line.
const Sexp* nvget_params(const Sexp* second) {
  return sexp_list(list_from(std::vector<const Sexp*>{sexp_constructor(intern("t"), intern("a")), second,
                                                        sexp_int(3)}));
}

// One instruction and the exact text it must emit. The text carries its own indentation, so it has
// to agree with level by hand.
struct LinesCase {
  const char* what;
  const Symbol* name;
  const Sexp* params;
  // Operands in the primitive's order; nullptr is the empty list, used for constructors without
  // fields.
  RegList regs;
  // The register that receives the result, or -1 when the result is dead.
  std::int64_t target;
  // Nesting depth at which emission starts, two spaces per level.
  std::int64_t level;
  std::string lines;  // the continuation's return follows
};

TEST(EmitVectors, ExactLines) {
  Session session;
  Context context;
  declare_prelude(context);
  // Order matters here: a constructor's position is its tag. So "a" is expected as UOTAG(0) and
  // "c" as UITAG(2).
  declare(context, "t", {"a", "b", "c"});
  const Sexp* none = sexp_list(nullptr);
  // Where the target is also an operand, the order of the lines is what counts. In "make-vector
  // into its operand" r1 is both fill value and target, so the new object stays in t until the
  // loop has read r1 for the last time, and r1 = t comes after it. "user with fields" does the
  // same with r4. That case also passes sexp_int(9) as params, showing that make-vector takes its
  // length and fill from the registers alone.
  const LinesCase cases[] = {
      {"array-set", sym::array_set, none, regs({3, 4, 5}), 7, 0,
       "range_check (GET_TUPLE_LENGTH(*(object*)r3), unbox(r4));\n((zolt_vector*)r3)->val[unbox(r4)] = r5;\n"},
      // No line assigns the target, live or dead.
      {"array-set dead", sym::array_set, none, regs({3, 3, 3}), -1, 0,
       "range_check (GET_TUPLE_LENGTH(*(object*)r3), unbox(r3));\n((zolt_vector*)r3)->val[unbox(r3)] = r3;\n"},
      {"array-ref", sym::array_ref, none, regs({10, 0}), 12, 0,
       "range_check (GET_TUPLE_LENGTH(*(object*)r10), unbox(r0));\nr12 = ((zolt_vector*)r10)->val[unbox(r0)];\n"},
      // The check stays: an index out of range must still stop the program.
      {"array-ref dead", sym::array_ref, none, regs({10, 0}), -1, 1,
       "  range_check (GET_TUPLE_LENGTH(*(object*)r10), unbox(r0));\n"},
      {"make-vector", sym::make_vector, none, regs({5, 6}), 7, 1,
       "  if (unbox(r5) == 0) { r7 = (object *) TC_EMPTY_VECTOR; } else {\n"
       "    t = alloc_no_clear (TC_VECTOR, unbox(r5));\n"
       "    for (i=0; i<unbox(r5); i++) { t[i+1] = r6; }\n"
       "    r7 = t;\n"
       "  }\n"},
      {"make-vector into its operand", sym::make_vector, sexp_int(9), regs({2, 1}), 1, 0,
       "if (unbox(r2) == 0) { r1 = (object *) TC_EMPTY_VECTOR; } else {\n"
       "  t = alloc_no_clear (TC_VECTOR, unbox(r2));\n"
       "  for (i=0; i<unbox(r2); i++) { t[i+1] = r1; }\n"
       "  r1 = t;\n"
       "}\n"},
      {"make-vector dead", sym::make_vector, none, regs({5, 6}), -1, 0, ""},
      {"nvget", sym::nvget, nvget_params(sexp_int(2)), regs({4}), 5, 1, "  r5 = UOBJ_GET(r4,2);\n"},
      {"nvget same register", sym::nvget, nvget_params(sexp_int(1)), regs({4}), 4, 0, "r4 = UOBJ_GET(r4,1);\n"},
      {"nvget wide", sym::nvget, nvget_params(sexp_int(10)), regs({12}), 0, 0, "r0 = UOBJ_GET(r12,10);\n"},
      {"nvget any ends", sym::nvget,
       sexp_list(list_from(std::vector<const Sexp*>{sexp_string("x"), sexp_int(0), sexp_list(nullptr)})),
       regs({4}), 5, 0, "r5 = UOBJ_GET(r4,0);\n"},
      {"nvget dead", sym::nvget, nvget_params(sexp_int(2)), regs({4}), -1, 0, ""},
      {"cons", sym::dtcon, sexp_constructor(sym::list, sym::cons), regs({1, 2}), 3, 0,
       "t = alloc_no_clear (TC_PAIR,2);\nt[1] = r1;\nt[2] = r2;\nr3 = t;\n"},
      {"symbol", sym::dtcon, sexp_constructor(sym::symbol, sym::t), regs({7, 7}), 12, 0,
       "t = alloc_no_clear (TC_SYMBOL,2);\nt[1] = r7;\nt[2] = r7;\nr12 = t;\n"},
      {"user with fields", sym::dtcon, sexp_constructor(intern("t"), intern("a")), regs({4}), 4, 2,
       "    t = alloc_no_clear (UOTAG(0),1);\n    t[1] = r4;\n    r4 = t;\n"},
      {"user fieldless", sym::dtcon, sexp_constructor(intern("t"), intern("c")), nullptr, 5, 0,
       "r5 = (object*)UITAG(2);\n"},
      {"true", sym::dtcon, sexp_constructor(sym::bool_, sym::true_), nullptr, 1, 0,
       "r1 = (object*)(zolt_int)ZOLT_TRUE;\n"},
      {"false", sym::dtcon, sexp_constructor(sym::bool_, sym::false_), nullptr, 1, 0,
       "r1 = (object*)(zolt_int)ZOLT_FALSE;\n"},
      {"nil", sym::dtcon, sexp_constructor(sym::list, sym::nil), nullptr, 0, 0, "r0 = (object*)TC_NIL;\n"},
      // The register count, not the declaration, picks the form.
      {"nil with a field", sym::dtcon, sexp_constructor(sym::list, sym::nil), regs({2}), 0, 0,
       "t = alloc_no_clear (UOTAG(0),1);\nt[1] = r2;\nr0 = t;\n"},
      {"cons without fields", sym::dtcon, sexp_constructor(sym::list, sym::cons), nullptr, 0, 0,
       "r0 = (object*)UITAG(1);\n"},
      {"dtcon dead", sym::dtcon, sexp_constructor(sym::list, sym::cons), regs({1, 2}), -1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The type is int for every case, even those that build vectors or pairs, so the expected text
    // cannot depend on it.
    const Insn* insn = insn_primop(c.name, c.params, pred(sym::int_), c.regs, into(c.target));
    const auto r = emitted(context, insn, c.level);
    // A fatal stop would leave its message here, as the failure test below relies on.
    EXPECT_EQ(r.out, "");
    // Level 1 gives two spaces and level 2 gives four. The parentheses matter: with braces, the
    // count would be taken as a character of an initializer list.
    std::string ret(static_cast<std::size_t>(2 * c.level), ' ');
    // For a dead instruction with no lines of its own, the return is the whole output, which shows
    // that the continuation is still emitted.
    EXPECT_EQ(r.lines, c.lines + ret + "ZOLT_RETURN(0);\n");
    // make-vector indents its else branch one step deeper, so the level must be back where it
    // started for whatever follows.
    EXPECT_EQ(r.level, c.level);
  }
}

// An instruction that must be refused, with the two parts of the fatal text.
struct FailCase {
  const char* what;
  const Symbol* name;
  const Sexp* params;
  RegList regs;
  // The object is the name blamed: the primitive itself for a wrong shape, but the missing
  // datatype or alternative for a failed lookup.
  std::string message, object;
};

// Every failure comes before the first line of the instruction.
TEST(EmitVectors, ShapeAndLookupFailures) {
  Session session;
  Context context;
  // The datatype "t" is not declared in this test, though nvget_params names it; the nvget cases
  // must still fail on their shape, not on a lookup.
  declare_prelude(context);
  const Sexp* none = sexp_list(nullptr);
  // One entry short of the three that nvget takes; the next list is one too long.
  const Sexp* two = sexp_list(list_from(std::vector<const Sexp*>{sexp_int(1), sexp_int(2)}));
  const Sexp* four = sexp_list(list_from(std::vector<const Sexp*>{sexp_int(1), sexp_int(2), sexp_int(3), sexp_int(4)}));
  // Register counts are tried on both sides of the right one, such as 2 and 4 for array-set, which
  // takes 3. Each lookup case breaks one name and keeps the other valid, so the message shows
  // which lookup failed.
  const FailCase cases[] = {
      {"array-set 2", sym::array_set, none, regs({1, 2}), "primop", "%array-set"},
      {"array-set 4", sym::array_set, none, regs({1, 2, 3, 4}), "primop", "%array-set"},
      {"array-ref 1", sym::array_ref, none, regs({1}), "primop", "%array-ref"},
      {"array-ref 3", sym::array_ref, none, regs({1, 2, 3}), "primop", "%array-ref"},
      {"make-vector 1", sym::make_vector, none, regs({1}), "primop", "%make-vector"},
      {"make-vector 3", sym::make_vector, none, regs({1, 2, 3}), "primop", "%make-vector"},
      {"nvget bare int", sym::nvget, sexp_int(2), regs({1}), "primop", "%nvget"},
      {"nvget two", sym::nvget, two, regs({1}), "primop", "%nvget"},
      {"nvget four", sym::nvget, four, regs({1}), "primop", "%nvget"},
      {"nvget symbol index", sym::nvget, nvget_params(sexp_symbol(intern("x"))), regs({1}), "primop", "%nvget"},
      {"nvget no register", sym::nvget, nvget_params(sexp_int(0)), nullptr, "primop", "%nvget"},
      {"nvget two registers", sym::nvget, nvget_params(sexp_int(0)), regs({1, 2}), "primop", "%nvget"},
      {"dtcon symbol params", sym::dtcon, sexp_symbol(sym::cons), regs({1}), "primop", "%dtcon"},
      {"dtcon no datatype", sym::dtcon, sexp_constructor(intern("nope"), sym::cons), regs({1}),
       "emit-primop: no such datatype", "nope"},
      {"dtcon no alt", sym::dtcon, sexp_constructor(sym::list, intern("snoc")), regs({1}),
       "no such alt in datatype", "snoc"},
      // Also for a dead target: the lookups come first.
      {"unknown primitive", intern("%frobnicate"), none, regs({1}), "primop", "%frobnicate"},
  };
  for (const auto& c : cases) {
    // A well-formed nvget or dtcon with a dead target emits nothing, so the -1 pass proves that
    // the checks run before that shortcut.
    for (std::int64_t target : {2, -1}) {
      SCOPED_TRACE(std::string(c.what) + " target " + std::to_string(target));
      const Insn* insn = insn_primop(c.name, c.params, pred(sym::int_), c.regs, into(target));
      const auto r = emitted(context, insn, 1);
      // Even the continuation's return is absent, since the run stops at the failure.
      EXPECT_EQ(r.lines, "");
      EXPECT_EQ(r.out, fatal_text(c.message, c.object));
    }
  }
}

}  // namespace
}  // namespace ombrel
