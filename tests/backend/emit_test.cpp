// The emitter's lines, recorded with their levels, for the instruction kinds and primitives it writes;
// its failures with the lines written before them; the label and first-environment order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/var_info.h"
#include "backend/backend_globals.h"
#include "backend/emit.h"
#include "core/run.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/insn_build.h"
#include "tests/backend/written.h"
#include "tests/support/emit_run.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using namespace testing;

using Lines = std::vector<std::pair<std::int64_t, std::string>>;

// Records each line with the level it was written at.
class Recorder final : public LineWriter {
 public:
  // The text is kept without indentation and the level beside it as a number, so a test can tell a
  // wrong level from wrong text.
  void write_string(std::string_view text) override { lines.emplace_back(level, std::string(text)); }
  void indent() override { ++level; }
  void dedent() override { --level; }
  std::int64_t level = 1;
  Lines lines;
};

// The helpers build on run(): one() narrows it to a single instruction, report() keeps just the
// console transcript. Emission also reads and changes backend_globals(), so the label numbers a
// test expects depend on what it emitted before.
class Emit : public ::testing::Test, protected test::EmitRun {
 protected:
  // The stream's lines from level 1; the level must be back at 1 afterwards.
  Lines run(const Insn* insn) {
    Recorder r;
    Emitter e{r, context};
    emit_root(e, insn);
    EXPECT_EQ(r.level, 1);
    // A dead target never becomes a register.
    for (const auto& [level, text] : r.lines) EXPECT_EQ(text.find("r-1"), std::string::npos) << text;
    return r.lines;
  }
  // The lines of one instruction whose continuation is ret 0: that last line is checked and dropped.
  std::vector<std::string> one(const Insn* insn) {
    // The instruction must have a continuation that returns register 0, as K0 builds, and must not
    // open a block, since each line has to be at level 1. For branches and definitions use run().
    Lines lines = run(insn);
    std::vector<std::string> texts;
    for (const auto& [level, text] : lines) {
      EXPECT_EQ(level, 1) << text;
      texts.push_back(text);
    }
    EXPECT_FALSE(texts.empty());
    // An EXPECT does not stop the test, and back() on an empty vector is undefined, hence the
    // second check.
    if (!texts.empty()) {
      EXPECT_EQ(texts.back(), "ZOLT_RETURN(0);");
      texts.pop_back();
    }
    return texts;
  }
  // The fatal report of emitting the stream.
  std::string report(const Insn* insn) {
    // The recorded lines are thrown away. A stream that unexpectedly emits to its end gives the
    // printed undefined result, #u, and so cannot pass for a failure.
    return outcome_of([&](Console&) { run(insn); }).out;
  }
  // The free list names the registers still needed after the instruction: calls save and restore
  // them, and %ensure-heap derives its count from them.
  const Cont* K0(std::int64_t target, std::initializer_list<std::int64_t> free = {}) {
    return K(target, insn_ret(0), free);
  }
};

TEST_F(Emit, AStreamIsWrittenByOneCallAtOneLevel) {
  EXPECT_EQ(run(insn_ret(0)), (Lines{{1, "ZOLT_RETURN(0);"}}));
  EXPECT_EQ(run(insn_ret(12)), (Lines{{1, "ZOLT_RETURN(12);"}}));
  EXPECT_EQ(run(insn_lit(literal_int(42), K(3, insn_ret(3)))),
            (Lines{{1, "r3 = (object *) 85;"}, {1, "ZOLT_RETURN(3);"}}));
}

// Immediates are written as finished words. An integer n becomes 2n + 1, so 42 gives 85 and -5
// gives -9; a character is its code times 256 plus 2, so 'A' gives 65 * 256 + 2 = 16642. A
// constructed string is used by its address, the other constructed kinds here are loaded from
// element 0 of their array. A dead immediate still leaves a commented line, a dead constructed one
// leaves nothing.
TEST_F(Emit, LiteralLoads) {
  const Symbol* string = sym::string;
  struct Case {
    const Insn* insn;
    std::vector<std::string> lines;
  } cases[] = {
      {insn_lit(literal_int(42), K0(3)), {"r3 = (object *) 85;"}},
      {insn_lit(literal_int(0), K0(0)), {"r0 = (object *) 1;"}},
      {insn_lit(literal_int(-5), K0(0)), {"r0 = (object *) -9;"}},
      {insn_lit(literal_char('A'), K0(1)), {"r1 = (object *) 16642;"}},
      {insn_lit(literal_bool(true), K0(4)), {"r4 = (object *) 262;"}},
      {insn_lit(literal_bool(false), K0(4)), {"r4 = (object *) 6;"}},
      {insn_lit(literal_undefined(), K0(4)), {"r4 = (object *) 14;"}},
      // Dead: the value still computed, two blanks before the equals sign.
      {insn_lit(literal_int(42), K0(-1)), {"// dead  = (object *) 85;"}},
      {insn_litcon(5, string, K0(2)), {"r2 = (object*) &constructed_5;"}},
      {insn_litcon(5, sym::symbol, K0(2)), {"r2 = (object *) constructed_5[0];"}},
      {insn_litcon(123, sym::vector, K0(10)), {"r10 = (object *) constructed_123[0];"}},
      {insn_litcon(7, sym::constructor, K0(0)), {"r0 = (object *) constructed_7[0];"}},
      {insn_litcon(5, string, K0(-1)), {}},
      {insn_litcon(5, sym::vector, K0(-1)), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.insn), c.lines);
}

TEST_F(Emit, RegisterTestsAndJoins) {
  // Both branches end in a jump into register 3, the target of the test's own continuation, so
  // either path leaves the value where the code after the closing brace expects it. That
  // continuation is written once, back at the outer level.
  const Insn* t = insn_test(2, insn_lit(literal_int(1), K(4, insn_jmp(4, 3))), insn_jmp(5, 3), K0(3));
  EXPECT_EQ(run(t), (Lines{{1, "if ZOLT_IS_TRUE(r2) {"},
                           {2, "r4 = (object *) 3;"},
                           {2, "r3=r4;"},
                           {1, "} else {"},
                           {2, "r3=r5;"},
                           {1, "}"},
                           {1, "ZOLT_RETURN(0);"}}));
  // Dead joins leave empty blocks; a self jump is written.
  EXPECT_EQ(run(insn_test(10, insn_jmp(1, -1), insn_jmp(3, 3), K0(-1))),
            (Lines{{1, "if ZOLT_IS_TRUE(r10) {"}, {1, "} else {"}, {2, "r3=r3;"}, {1, "}"}, {1, "ZOLT_RETURN(0);"}}));
  // A nested test one level deeper, its continuation still inside the outer branch.
  const Insn* inner = insn_test(1, insn_jmp(2, 12), insn_ret(4), K(12, insn_jmp(12, 10)));
  EXPECT_EQ(run(insn_test(0, inner, insn_jmp(5, 10), K0(10))),
            (Lines{{1, "if ZOLT_IS_TRUE(r0) {"},
                   {2, "if ZOLT_IS_TRUE(r1) {"},
                   {3, "r12=r2;"},
                   {2, "} else {"},
                   {3, "ZOLT_RETURN(4);"},
                   {2, "}"},
                   {2, "r10=r12;"},
                   {1, "} else {"},
                   {2, "r10=r5;"},
                   {1, "}"},
                   {1, "ZOLT_RETURN(0);"}}));
}

TEST_F(Emit, CExpressions) {
  const Type* i = P("int");
  Counter tvars{20};
  const Type* a = new_tvar(tvars);
  // The first type in the arrow is the result, the rest are the arguments. Each %d becomes
  // register d unwrapped for its type: an int through unbox, a string through its data pointer, a
  // type variable or vector as it is. The result is wrapped by type too, so an int goes through
  // box. With a dead target the expression is still written as a statement, because it may have
  // effects, as puts does.
  struct Case {
    const Insn* insn;
    std::vector<std::string> lines;
  } cases[] = {
      {insn_cexp(arrow({i, i, i}), i, "%0+%1", regs({2, 5}), K0(3)), {"r3 = box((zolt_int)unbox(r2)+unbox(r5));"}},
      {insn_cexp(arrow({i, i, i}), i, "%0+%1", regs({2, 5}), K0(-1)), {"box((zolt_int)unbox(r2)+unbox(r5));"}},
      {insn_cexp(arrow({i, P("string")}), i, "strlen(%0)", regs({1}), K0(0)),
       {"r0 = box((zolt_int)strlen(((zolt_string*)(r1))->data));"}},
      {insn_cexp(i, i, "sizeof (object)", nullptr, K0(4)), {"r4 = box((zolt_int)sizeof (object));"}},
      {insn_cexp(arrow({i}), i, "time(0)", nullptr, K0(2)), {"r2 = box((zolt_int)time(0));"}},
      {insn_cexp(arrow({P("undefined"), P("string")}), P("undefined"), "puts(%0)", regs({1}), K0(-1)),
       {"puts(((zolt_string*)(r1))->data);"}},
      // A type-variable result is a value already, whatever type an inlined copy's node was given.
      {insn_cexp(arrow({a, a}), i, "%0", regs({4}), K0(1)), {"r1 = r4;"}},
      {insn_cexp(arrow({a, a}), P("bool"), "%0", regs({4}), K0(1)), {"r1 = r4;"}},
      {insn_cexp(arrow({a, P("vector", {a}), i}), P("cstring"), "v(%0,%1)", regs({2, 3}), K0(1)),
       {"r1 = v(r2,unbox(r3));"}},
      // Any other result keeps the type field's wrap.
      {insn_cexp(arrow({P("bool"), a}), P("bool"), "%0", regs({4}), K0(1)), {"r1 = ZOLT_TEST(r4);"}},
      // A doubled "%" is one under an arrow and stays doubled in a constant; only one digit is read.
      {insn_cexp(arrow({a}), a, "%%0", nullptr, K0(1)), {"r1 = %0;"}},
      {insn_cexp(a, a, "100%%0", regs({3}), K0(1)), {"r1 = 100%%0;"}},
      {insn_cexp(arrow({a, a, a}), a, "f(%12)", regs({2, 6}), K0(0)), {"r0 = f(r62);"}},
  };
  // In f(%12) only the 1 is an index: it picks r6 from registers 2 and 6, and the 2 stays as text,
  // giving f(r62). A signature that is no arrow makes the template a constant, copied without
  // reading its percent signs.
  for (const auto& c : cases) EXPECT_EQ(one(c.insn), c.lines);
}

TEST_F(Emit, CExpressionTests) {
  const Type* i = P("int");
  // The C result is turned into a value first, through ZOLT_TEST for a bool, and that value is
  // then tested just as a register would be. The literals 1 and 2 load as 3 and 5.
  const Insn* t = insn_testcexp(regs({1, 2}), arrow({P("bool"), i, i}), "%0<%1",
                                insn_lit(literal_int(1), K(4, insn_jmp(4, 3))),
                                insn_lit(literal_int(2), K(4, insn_jmp(4, 3))), K0(3));
  EXPECT_EQ(run(t), (Lines{{1, "if ZOLT_IS_TRUE(ZOLT_TEST(unbox(r1)<unbox(r2))) {"},
                           {2, "r4 = (object *) 3;"},
                           {2, "r3=r4;"},
                           {1, "} else {"},
                           {2, "r4 = (object *) 5;"},
                           {2, "r3=r4;"},
                           {1, "}"},
                           {1, "ZOLT_RETURN(0);"}}));
  Counter tvars{3};
  const Type* a = new_tvar(tvars);
  EXPECT_EQ(run(insn_testcexp(regs({5}), arrow({a, a}), "%0", insn_jmp(0, -1), insn_jmp(0, -1), K0(-1)))[0].second,
            "if ZOLT_IS_TRUE(r5) {");
  // The signature's result decides here.
  EXPECT_EQ(run(insn_testcexp(regs({1}), arrow({i, i}), "%0", insn_jmp(0, -1), insn_jmp(0, -1), K0(-1)))[0].second,
            "if ZOLT_IS_TRUE(box((zolt_int)unbox(r1))) {");
  EXPECT_EQ(run(insn_testcexp(nullptr, arrow({a}), "x%%y", insn_jmp(0, -1), insn_jmp(0, -1), K0(-1)))[0].second,
            "if ZOLT_IS_TRUE(x%y) {");
}

TEST_F(Emit, FunctionDefinitionsAndClosures) {
  function("sum_12", true);
  // Uses up labels 0 to 6 so that the closure takes L7.
  for (int n = 0; n < 7; ++n) backend_globals().new_label();
  // The body stands in the middle of the enclosing code, so control must jump over it to L7 before
  // the closure is built. The closure's two slots hold the code address and the current lenv,
  // which a call later reads back from [1] and [2].
  EXPECT_EQ(run(insn_close(intern("sum_12"), insn_ret(2), K0(1))),
            (Lines{{1, "// def sum_12"},
                   {1, "goto L7;"},
                   {1, "FUN_sum_12:"},
                   {2, "check_heap (0);"},
                   {2, "ZOLT_RETURN(2);"},
                   {1, "L7:"},
                   {1, "r1 = allocate (TC_CLOSURE, 2);"},
                   {1, "r1[1] = &&FUN_sum_12; r1[2] = lenv;"},
                   {1, "ZOLT_RETURN(0);"}}));
}

TEST_F(Emit, NestedDefinitionsNumberTheirLabelsAfterTheEnclosingOne) {
  function("vector->list_9", false);
  function("inner_3", true);
  // With -1 for the argument register no tuple is linked in, and lenv comes straight from the
  // closure. No registers are free afterwards, so the frame has just its three fixed slots, and
  // the empty save and restore lists leave the stray semicolons in the expected lines.
  const Insn* call = insn_invoke(Maybe<const Symbol*>{}, 0, -1, K(1, insn_ret(1)));
  const Insn* inner = insn_close(intern("inner_3"), call, K(-1, insn_ret(0)));
  // The outer definition takes its label before its body is emitted, so it gets L0, the inner one
  // L1 and the call's return point L2. In the code label - becomes _ and > becomes _3e, while the
  // def line keeps the name unchanged.
  const Lines lines = run(insn_close(intern("vector->list_9"), inner, K(-1, insn_ret(3))));
  EXPECT_EQ(lines, (Lines{{1, "// def vector->list_9"},
                          {1, "goto L0;"},
                          {1, "FUN_vector__3elist_9:"},
                          {2, "// def inner_3"},
                          {2, "goto L1;"},
                          {2, "FUN_inner_3:"},
                          {3, "check_heap (0);"},
                          {3, "t = allocate (TC_SAVE, 3);"},
                          {3, "t[1] = k; t[2] = lenv; t[3] = &&L2; ; k = t;"},
                          {3, "lenv = r0[2]; goto *r0[1];"},
                          {3, "L2:"},
                          {3, "; lenv = k[2]; k = k[1];"},
                          {3, "r1 = result;"},
                          {3, "ZOLT_RETURN(1);"},
                          // A dead closure: the definition without its two closure lines.
                          {2, "L1:"},
                          {2, "ZOLT_RETURN(0);"},
                          {1, "L0:"},
                          {1, "ZOLT_RETURN(3);"}}));
}

TEST_F(Emit, VariablesEnvironmentsObjectsAndStores) {
  // A variable is a depth and an index, written as depth times [1] and then index + 2, since slot
  // 0 is the header and slot 1 the link to the enclosing environment: 2, 3 gives [1][1][5]. Depth
  // -1 goes through top, so index 45 is top[47]. A store into an object has no link to skip and
  // adds 1: offset 1 with index 0, and offset 0 with index 1, both reach slot 2.
  struct Case {
    const Insn* insn;
    std::vector<std::string> lines;
  } cases[] = {
      {insn_ref(-1, 45, K0(3)), {"r3 = top[47];"}},
      {insn_ref(1, 0, K0(3)), {"r3 = ((object**) lenv) [1][2];"}},
      {insn_ref(0, 0, K0(2)), {"r2 = ((object*) lenv) [2];"}},
      {insn_ref(2, 3, K0(0)), {"r0 = ((object***) lenv) [1][1][5];"}},
      {insn_ref(2, 3, K0(-1)), {}},
      {insn_set(1, 50, 0, K0(-1)), {"((object**) lenv) [1][52] = r0;"}},
      {insn_set(-1, 3, 2, K0(-1)), {"top[5] = r2;"}},
      {insn_set(0, 1, 4, K0(7)), {"((object*) lenv) [3] = r4;"}},
      {insn_alloc(alloc_tag_user(5), 0, K0(1)), {"r1 = (object*)UITAG(5);"}},
      {insn_alloc(alloc_tag_user(0), 2, K0(3)), {"r3 = allocate (UOTAG(0), 2);"}},
      {insn_alloc(alloc_tag_user(0), 1, K0(2)), {"r2 = allocate (UOTAG(0), 1);"}},
      {insn_alloc(alloc_tag_raw(24), 2, K0(5)), {"r5 = allocate (24, 2);"}},
      {insn_alloc(alloc_tag_raw(24), 0, K0(5)), {"r5 = (object*)24;"}},
      {insn_alloc(alloc_tag_user(5), 0, K0(-1)), {}},
      {insn_stor(1, 1, 0, 0, K0(-1)), {"r0[2] = r1;"}},
      {insn_stor(0, 4, 3, 1, K0(-1)), {"r3[2] = r4;"}},
      {insn_stor(0, 4, 3, 0, K0(6)), {"r3[1] = r4;"}},
      {insn_push(0, K0(-1)), {"r0[1] = lenv; lenv = r0;"}},
      {insn_push(4, K0(-1)), {"r4[1] = lenv; lenv = r4;"}},
      {insn_pop(1, K0(-1)), {"lenv = lenv[1];"}},
      {insn_pop(1, K0(3)), {"lenv = lenv[1];", "r3 = r1;"}},
      {insn_pop(2, K0(2)), {"lenv = lenv[1];", "r2 = r2;"}},
  };
  // Loads and allocations with a dead target write nothing, but stores, pushes and pops are
  // written regardless, because their effect is not in the target. An allocation of size 0 is a
  // tag word cast to a pointer, with no call to allocate.
  for (const auto& c : cases) EXPECT_EQ(one(c.insn), c.lines);
}

TEST_F(Emit, OnlyTheRunsFirstEnvironmentBecomesTop) {
  // The size is one more than the variable count, for the link slot: 205 gives 206. The first
  // environment emitted is stored in top and clears first_environment, so this line has to come
  // before the two below it, which must leave top alone.
  EXPECT_EQ(one(insn_env(205, K0(0))), (std::vector<std::string>{"r0 = allocate (TC_TUPLE, 206);", "top = r0;"}));
  EXPECT_EQ(one(insn_env(0, K0(2))), (std::vector<std::string>{"r2 = allocate (TC_TUPLE, 1);"}));
  EXPECT_EQ(one(insn_env(3, K0(12))), (std::vector<std::string>{"r12 = allocate (TC_TUPLE, 4);"}));
  EXPECT_FALSE(backend_globals().first_environment);
}

TEST_F(Emit, CallsAndFrames) {
  for (int n = 0; n < 5; ++n) backend_globals().new_label();
  const Maybe<const Symbol*> unknown;
  // The frame holds k, lenv, the return address and then the free registers in ascending order: r0
  // goes to slot 4 and r4 to slot 5, a size of 3 + 2. After the return label the registers and
  // lenv are read back through k, and k itself is restored last, because the others are reached
  // through it. The call puts the closure's environment into slot 1 of the argument tuple r3 and
  // makes that tuple the new lenv.
  EXPECT_EQ(one(insn_invoke(unknown, 2, 3, K0(1, {4, 0}))),
            (std::vector<std::string>{"t = allocate (TC_SAVE, 5);",
                                      "t[1] = k; t[2] = lenv; t[3] = &&L5; t[4] = r0; t[5] = r4; k = t;",
                                      "r3[1] = r2[2]; lenv = r3; goto *r2[1];", "L5:",
                                      "r0 = k[4]; r4 = k[5]; lenv = k[2]; k = k[1];", "r1 = result;"}));
  // Sorted saves; a dead target drops the result line; argument register 0 is a real tuple.
  EXPECT_EQ(one(insn_invoke(unknown, 2, 0, K0(-1, {5, 1, 3}))),
            (std::vector<std::string>{"t = allocate (TC_SAVE, 6);",
                                      "t[1] = k; t[2] = lenv; t[3] = &&L6; t[4] = r1; t[5] = r3; t[6] = r5; k = t;",
                                      "r0[1] = r2[2]; lenv = r0; goto *r2[1];", "L6:",
                                      "r1 = k[4]; r3 = k[5]; r5 = k[6]; lenv = k[2]; k = k[1];"}));
  const Maybe<const Symbol*> known{intern("loop_4")};
  // A known callee changes only the jump, which goes straight to its label; the environment still
  // comes from the closure.
  EXPECT_EQ(one(insn_invoke(known, 2, -1, K0(0)))[2], "lenv = r2[2]; goto FUN_loop_4;");
  // A tail call leaves k as it is, so there is no frame, return label or restore, and the stream
  // ends with the jump.
  EXPECT_EQ(run(insn_tail(unknown, 1, 2)), (Lines{{1, "r2[1] = r1[2]; lenv = r2; goto *r1[1];"}}));
  EXPECT_EQ(run(insn_tail(unknown, 1, -1)), (Lines{{1, "lenv = r1[2]; goto *r1[1];"}}));
  EXPECT_EQ(run(insn_tail(known, 1, -1)), (Lines{{1, "lenv = r1[2]; goto FUN_loop_4;"}}));
}

TEST_F(Emit, SelfTailCalls) {
  const Symbol* f = intern("loop_4");
  // With arguments the loop reuses its own argument tuple, so lenv goes up depth - 1 links and the
  // new values overwrite slots 2 onward: depth 4 gives three [1]. Without arguments there is no
  // tuple to keep and it goes up the full depth, so 2 gives two [1]. A depth of -1 moves nothing.
  struct Case {
    std::int64_t depth;
    std::initializer_list<std::int64_t> rs;
    std::vector<std::string> lines;
  } cases[] = {
      {2, {0, 4}, {"lenv = ((object *)lenv)[1];", "lenv[2] = r0;", "lenv[3] = r4;", "goto FUN_loop_4;"}},
      {1, {3, 5}, {"lenv[2] = r3;", "lenv[3] = r5;", "goto FUN_loop_4;"}},
      {0, {}, {"goto FUN_loop_4;"}},
      {2, {}, {"lenv = ((object **)lenv)[1][1];", "goto FUN_loop_4;"}},
      {4, {1}, {"lenv = ((object ***)lenv)[1][1][1];", "lenv[2] = r1;", "goto FUN_loop_4;"}},
      {-1, {5, 2}, {"lenv[2] = r5;", "lenv[3] = r2;", "goto FUN_loop_4;"}},
      {-1, {}, {"goto FUN_loop_4;"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    for (const auto& [level, text] : run(insn_trcall(c.depth, f, regs(c.rs)))) texts.push_back(text);
    EXPECT_EQ(texts, c.lines) << c.depth;
  }
}

TEST_F(Emit, CDataHeapAndRecordPrimitives) {
  add_record_type(context, {"a", "b", "c"});  // type 0; labels a 0, b 1, c 2
  // A field index is a constant when the listed labels fit just one record type: a and b fit type
  // 0 alone, so b is val[1]. The label b by itself fits both types, at different places, and d
  // with the unknown q fits neither; these go through lookup_field at run time with the label's
  // number.
  add_record_type(context, {"b", "d", "e"});  // type 1; d 3, e 4
  const Type* i = P("int");
  const Type* u8 = P("uint8_t");
  // Buffer accesses write a range_check line first, with the limit counted in elements: the tuple
  // length times sizeof (object) over the element size. A dead %cget drops the check along with
  // the read. For %ensure-heap the first number is the highest free register plus one, so
  // registers 3 and 0 give 4 and an empty list gives 0.
  struct Case {
    const Insn* insn;
    std::vector<std::string> lines;
  } cases[] = {
      {primop("%cset", nullptr, arrow({u8, i}), {2, 3, 4}, K0(-1)),
       {"range_check (GET_TUPLE_LENGTH(*(object*)r2) * sizeof (object) / sizeof (uint8_t), unbox(r3));",
        "(((uint8_t*)(((zolt_int*)r2)+1))[unbox(r3)]) = ((uint8_t)unbox(r4));"}},
      {primop("%cset", nullptr, arrow({P("int64_t"), i}), {2, 3, 4}, K0(7)),
       {"range_check (GET_TUPLE_LENGTH(*(object*)r2) * sizeof (object) / sizeof (int64_t), unbox(r3));",
        "(((int64_t*)(((zolt_int*)r2)+1))[unbox(r3)]) = ((int64_t)unbox(r4));"}},
      {primop("%cget", nullptr, P("uint16_t"), {1, 0}, K0(5)),
       {"range_check (GET_TUPLE_LENGTH(*(object*)r1) * sizeof (object) / sizeof (uint16_t), unbox(r0));",
        "r5 = box((zolt_int)(((uint16_t*)(((zolt_int*)r1)+1))[unbox(r0)]));"}},
      {primop("%cget", nullptr, i, {1, 0}, K0(5)),
       {"range_check (GET_TUPLE_LENGTH(*(object*)r1) * sizeof (object) / sizeof (int), unbox(r0));",
        "r5 = box((zolt_int)(((int*)(((zolt_int*)r1)+1))[unbox(r0)]));"}},
      {primop("%cget", nullptr, i, {1, 0}, K0(-1)), {}},
      {primop("%exit", nullptr, i, {2}, K0(5)), {"ZOLT_UNDEFINED; result=r2; goto Lreturn;"}},
      {primop("%callocate", Ssym("uint8_t"), i, {1}, K0(3)),
       {"r3 = alloc_no_clear (TC_BUFFER, HOW_MANY (sizeof (uint8_t) * unbox(r1), sizeof (object)));"}},
      {primop("%callocate", Slist({Ssym("struct"), Ssym("point")}), i, {1}, K0(3)),
       {"r3 = alloc_no_clear (TC_BUFFER, HOW_MANY (sizeof (struct point) * unbox(r1), sizeof (object)));"}},
      {primop("%callocate", Slist({Ssym("buffer"), Ssym("uint8_t")}), i, {0}, K0(3)),
       {"r3 = alloc_no_clear (TC_BUFFER, HOW_MANY (sizeof ((uint8_t*)) * unbox(r0), sizeof (object)));"}},
      {primop("%ensure-heap", nullptr, i, {2}, K0(3, {1, 0})), {"ensure_heap (2, unbox(r2));"}},
      {primop("%ensure-heap", nullptr, i, {0, 1}, K0(3)), {"ensure_heap (0, unbox(r0));"}},
      // A free list with a gap: the count covers its highest register.
      {primop("%ensure-heap", nullptr, i, {1}, K0(-1, {3, 0})), {"ensure_heap (4, unbox(r1));"}},
      {primop("%record-set", record_params("b", {"a", "b"}), i, {2, 3}, K0(1)), {"((zolt_vector*)r2)->val[1] = r3;"}},
      {primop("%record-set", record_params("b", {"b"}), i, {2, 3}, K0(-1)),
       {"((zolt_vector*)r2)->val[lookup_field((GET_TYPECODE(*r2)-TC_USEROBJ)>>2,1)] = r3;"}},
      {primop("%record-get", record_params("e", {"d", "..."}), i, {2}, K0(1)), {"r1 = ((zolt_vector*)r2)->val[2];"}},
      {primop("%record-get", record_params("a", {"a", "c"}), i, {2}, K0(1)), {"r1 = ((zolt_vector*)r2)->val[0];"}},
      {primop("%record-get", record_params("d", {"d", "q"}), i, {2}, K0(1)),
       {"r1 = ((zolt_vector*)r2)->val[lookup_field((GET_TYPECODE(*r2)-TC_USEROBJ)>>2,3)];"}},
      {primop("%record-get", record_params("b", {"b", "..."}), i, {2}, K0(-1)), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.insn), c.lines) << c.insn->name->name;
}

TEST_F(Emit, BadInputEndsTheRunWithItsReport) {
  add_record_type(context, {"a"});
  const Type* i = P("int");
  const Type* s = P("string");
  Counter tvars{7};
  const Type* a = new_tvar(tvars);
  // A primitive with the wrong shape reports primop and its name: two registers for %cset, three
  // for %cget and a %cset type that is no arrow all end this way. An empty register list for %exit
  // or %ensure-heap fails instead on taking its first element.
  struct Case {
    const Insn* insn;
    std::string report;  // the whole transcript, or its start when it ends in "..."
  } cases[] = {
      {primop("%foo", nullptr, i, {}, K0(0)), fatal_text("primop", "%foo")},
      {primop("%cset", nullptr, arrow({P("uint8_t"), i}), {1, 2}, K0(0)), fatal_text("primop", "%cset")},
      {primop("%cset", nullptr, a, {1, 2, 3}, K0(0)), fatal_text("primop", "%cset")},
      {primop("%cset", nullptr, P("uint8_t"), {1, 2, 3}, K0(0)), fatal_text("primop", "%cset")},
      {primop("%cget", nullptr, i, {1, 2, 3}, K0(0)), fatal_text("primop", "%cget")},
      {primop("%record-get", record_params("a", {"a"}), i, {1, 2}, K0(0)), fatal_text("primop", "%record-get")},
      {primop("%record-set", record_params("a", {"a"}), i, {1}, K0(0)), fatal_text("primop", "%record-set")},
      {primop("%record-get", Slist({Ssym("a")}), i, {1}, K0(0)), fatal_text("primop", "%record-get")},
      {primop("%record-get", record_params("zz", {"zz"}), i, {1}, K0(0)), fatal_text("lookup-label-code", "zz")},
      {primop("%cset", nullptr, arrow({i, i}), {1, 2, 3}, K0(0)),
       fatal_text("lookup-cast: can't cast from int to: ", "int")},
      {primop("%cset", nullptr, arrow({P("uint8_t"), P("char")}), {1, 2, 3}, K0(0)),
       "\nlookup-cast: unable to cast between types: ..."},
      {primop("%callocate", Ssym("uint8_t"), i, {1}, K0(-1)), "\n%callocate: dead target? ..."},
      {primop("%callocate", Slist({Ssym("quote"), Ssym("a")}), i, {1}, K0(2)), "\nmalformed ctype ..."},
      {primop("%exit", nullptr, i, {}, K0(0)), fatal_text("", "\"car\"")},
      {primop("%ensure-heap", nullptr, i, {}, K0(0)), fatal_text("", "\"car\"")},
      {insn_cexp(arrow({i, i}), i, "f(%", regs({1}), K0(0)), fatal_text("malformed cexp template string", "\"f(%\"")},
      {insn_cexp(arrow({i, i}), i, "f(%x)", regs({1}), K0(0)),
       fatal_text("malformed cexp template string", "\"f(%x)\"")},
      {insn_cexp(arrow({i, i}), i, "f(%1)", regs({1}), K0(0)), fatal_text("", "\"list index out of range\"")},
      {insn_cexp(arrow({i, P("bool")}), i, "f(%0)", regs({1}), K0(0)), "\nwrap-in: ..."},
      {insn_cexp(arrow({i, P("raw", {i})}), i, "f(%0)", regs({1}), K0(0)), "\nunknown raw type in %cexp ..."},
      {insn_cexp(arrow({i, i, i}), i, "f(%0)", regs({1}), K0(0)), "\nmap2: unequal-length lists ..."},
      {insn_testcexp(regs({1}), P("bool"), "x", insn_ret(0), insn_ret(0), K0(0)),
       "\n***\nRuntime Error, halting: \"Why, sometimes I've believed as many as six impossib..."},
      {insn_testcexp(nullptr, arrow({s}), "%0", insn_ret(0), insn_ret(0), K0(0)),
       fatal_text("", "\"list index out of range\"")},
      {insn_lit(literal_string("x"), K0(0)), "\nexpected immediate literal ..."},
      {insn_env(1, cont_nil()), fatal_text("", "\"k/target\"")},
      {insn_invoke(Maybe<const Symbol*>{}, 1, 2, cont_nil()), fatal_text("", "\"k/free\"")},
      {primop("%dtcon", nullptr, i, {}, K0(0)), fatal_text("primop", "%dtcon")},
  };
  for (const auto& c : cases) {
    const std::string got = report(c.insn);
    if (c.report.ends_with("...")) {
      EXPECT_TRUE(got.starts_with(c.report.substr(0, c.report.size() - 3))) << got;
    } else {
      EXPECT_EQ(got, c.report);
    }
  }
}

// The file holds every line written before a failure, the buffered ones included.
TEST_F(Emit, AFailureLeavesTheLinesBeforeItInTheFile) {
  // No definition is registered for nowhere_1, and the lookup fails only after the function's
  // label is out. That leaves four lines: the load of 1 as 3, the def line, the goto and the
  // label.
  const Insn* root = insn_lit(literal_int(1), K(0, insn_close(intern("nowhere_1"), insn_ret(0), K0(1))));
  const Written w = written([&](OutputFile& out) { emit_program(out, context, root); });
  EXPECT_EQ(w.file, "  r0 = (object *) 3;\n  // def nowhere_1\n  goto L0;\n  FUN_nowhere_1:\n");
  EXPECT_NE(w.out.find("vars-get-var: no such var"), std::string::npos) << w.out;
  EXPECT_TRUE(w.out.starts_with("vars = {\n")) << w.out;
}

TEST_F(Emit, TheProgramEndsWithTheTailOfVm) {
  const Written w = written([&](OutputFile& out) { emit_program(out, context, insn_ret(0)); });
  EXPECT_EQ(w.out, "#u\n");
  // Lreturn is where %exit jumps after setting result, so the label has to exist at the end of
  // each program. The closing brace stands one level out from the stream, at 0.
  EXPECT_EQ(w.file, "  ZOLT_RETURN(0);\n  Lreturn:\n  return (zolt_int) result;\n}\n");
  EXPECT_EQ(w.level, 0);
}

// A stream of any length is one loop; only nesting deepens the calls.
TEST_F(Emit, ALongStreamIsWrittenWithoutDeepCalls) {
  const Insn* insn = insn_ret(0);
  // Each store takes the stream built so far as its continuation, so the chain is a million
  // continuations long. Emitting a continuation by recursion would take stack for each of them.
  for (int n = 0; n < 1000000; ++n) insn = insn_stor(1, 0, 0, 0, K(-1, insn));
  const Written w = written([&](OutputFile& out) { emit_program(out, context, insn); });
  EXPECT_EQ(w.out, "#u\n");
  // The 59 are the ending, newlines included: 18 characters for the return line, 11 for Lreturn,
  // 28 for the return of result and 2 for the brace.
  EXPECT_EQ(w.file.size(), 1000000 * std::string("  r0[2] = r0;\n").size() + 59);
}

// Nesting deeper than the stack holds ends the run with the depth report.
TEST_F(Emit, NestingDeeperThanTheStackEndsTheRun) {
  const Insn* insn = insn_ret(0);
  // Here the chain runs through the then-branch instead of the continuation, so each of the 200000
  // tests adds a nested call.
  for (int n = 0; n < 200000; ++n) insn = insn_test(0, insn, insn_ret(1), K(-1, insn_ret(2)));
  const std::string out = report(insn);
  EXPECT_TRUE(out.starts_with("\nnesting too deep ")) << out.substr(0, 200);
}

}  // namespace
}  // namespace ombrel
