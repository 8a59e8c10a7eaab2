/*
 * Checks the exact C text that three section writers produce: the register declarations with their
 * two collector copy functions, the tail of the program, and the record field lookup. Each test
 * opens a Session, fills a Context by hand where the writer reads one, and runs the writer through
 * written, which returns the file text, the console transcript and the final indentation level.
 * The level passed to written must agree with the indentation in the expected text: 1 by default,
 * 0 for the lookup function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/sections.h"
#include "core/run.h"
#include "tests/backend/written.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::written;

// Ends each line with a newline and puts prefix before it, so a prefix of two spaces stands for a
// writer running at level 1.
std::string lines(std::initializer_list<std::string> ls, const std::string& prefix = "") {
  std::string s;
  for (const auto& l : ls) s += prefix + l + "\n";
  return s;
}

// The allocator's maximum only ever rises to the highest number handed out.
void raise_max(Context& context, std::int64_t max) {
  List<std::int64_t> live = nullptr;
  for (std::int64_t r = 0; r < max; ++r) live = cons(r, live);
  // With 0 to max - 1 live, the allocator has to hand out max: for max = 1 the live list is {0}
  // and register 1 comes out. A max of -1 allocates nothing, which gives the case of a program
  // without registers.
  if (max >= 0) context.registers.allocate(live);
}

TEST(RegisterDeclarations, ByMaximum) {
  struct Case {
    std::int64_t max;
    std::string text;
  } cases[] = {
      {-1, lines({"void gc_regs_in (int n) {", "  switch (n) {", "}}", "void gc_regs_out (int n) {", "  switch (n) {",
                  "}}"}, "  ")},
      {0, lines({"register object * r0;", "void gc_regs_in (int n) {", "  switch (n) {", "  case 1: heap1[3] = r0;",
                 "}}", "void gc_regs_out (int n) {", "  switch (n) {", "  case 1: r0 = heap0[3];", "}}"}, "  ")},
      {1, lines({"register object * r0;", "register object * r1;", "void gc_regs_in (int n) {", "  switch (n) {",
                 "  case 2: heap1[4] = r1;", "  case 1: heap1[3] = r0;", "}}", "void gc_regs_out (int n) {",
                 "  switch (n) {", "  case 2: r1 = heap0[4];", "  case 1: r0 = heap0[3];", "}}"}, "  ")},
  };
  for (const auto& c : cases) {
    Session session;
    Context context;
    raise_max(context, c.max);
    // The expected text holds only for this maximum, so a miss in raise_max stops the test here
    // instead of showing up as a text difference.
    ASSERT_EQ(context.registers.get_max(), c.max);
    const auto w = written([&](OutputFile& out) { emit_register_declarations(out, context); });
    EXPECT_EQ(w.file, c.text) << c.max;
    EXPECT_EQ(w.out, "#u\n");  // the run ended normally
    EXPECT_EQ(w.level, 1);
  }
}

TEST(RegisterDeclarations, EightRegisters) {
  Session session;
  Context context;
  raise_max(context, 7);
  const auto w = written([&](OutputFile& out) { emit_register_declarations(out, context); });
  std::string want;
  for (int i = 0; i <= 7; ++i) want += "  register object * r" + std::to_string(i) + ";\n";
  want += "  void gc_regs_in (int n) {\n    switch (n) {\n";
  // The cases run downwards because they have no break: entering at case n copies register n - 1
  // and falls through to r0. Register r sits in heap slot r + 3 under case r + 1.
  for (int r = 7; r >= 0; --r)
    want += "    case " + std::to_string(r + 1) + ": heap1[" + std::to_string(r + 3) + "] = r" + std::to_string(r) + ";\n";
  want += "  }}\n  void gc_regs_out (int n) {\n    switch (n) {\n";
  for (int r = 7; r >= 0; --r)
    want += "    case " + std::to_string(r + 1) + ": r" + std::to_string(r) + " = heap0[" + std::to_string(r + 3) + "];\n";
  want += "  }}\n";
  EXPECT_EQ(w.file, want);
  // A line spelled out by hand checks the loop's arithmetic: r7 belongs to case 8 and slot 10.
  EXPECT_NE(w.file.find("    case 8: heap1[10] = r7;\n"), std::string::npos);
}

TEST(ProgramTail, ClosesVmALevelLower) {
  Session session;
  const auto w = written([](OutputFile& out) { emit_program_tail(out); });
  EXPECT_EQ(w.file, "  Lreturn:\n  return (zolt_int) result;\n}\n");
  EXPECT_EQ(w.level, 0);
}

using Labels = List<const Symbol*>;

void add_type(Context& context, std::initializer_list<const char*> names) {
  ListBuilder<const Symbol*> b;
  for (const char* n : names) b.push(intern(n));
  // The tag is the number of types already listed, so it must be read before the cons. Types get
  // 0, 1, 2 in order of the calls, while the list itself runs from the newest to the oldest.
  const auto tag = static_cast<std::int64_t>(length(context.record_types));
  context.record_types = cons(Pair<Labels, std::int64_t>{b.finish(), tag}, context.record_types);
}

void add_label(Context& context, const char* name, std::int64_t code) {
  context.record_labels = cons(Pair<const Symbol*, std::int64_t>{intern(name), code}, context.record_labels);
}

TEST(LookupField, NewestTypeFirstEachLabelAtItsPosition) {
  Session session;
  Context context;
  add_label(context, "x", 0);
  add_label(context, "y", 1);
  add_label(context, "a", 5);
  add_label(context, "b", 6);
  add_label(context, "c", 7);
  add_type(context, {"x", "y"});
  add_type(context, {"a", "b", "c"});
  // A record without labels still takes tag 2 and gets a case, with an empty inner switch.
  add_type(context, {});
  add_type(context, {"y"});  // a label shared with tag 0, at its own position here
  const auto w = written([&](OutputFile& out) { emit_lookup_field(out, context); }, 0);
  EXPECT_EQ(w.file, lines({"static int lookup_field (int tag, int label)", "{ switch (tag) {",
                           "  case 3:", "  switch (label) {", "     case 1: return 0; break;", "  } break;",
                           "  case 2:", "  switch (label) {", "  } break;",
                           "  case 1:", "  switch (label) {", "     case 5: return 0; break;",
                           "     case 6: return 1; break;", "     case 7: return 2; break;", "  } break;",
                           "  case 0:", "  switch (label) {", "     case 0: return 0; break;",
                           "     case 1: return 1; break;", "  } break;", "}}"}));
  EXPECT_EQ(w.out, "#u\n");  // the run ended normally
}

TEST(LookupField, ALabelWithoutCodeStopsAfterTheLinesBeforeIt) {
  Session session;
  Context context;
  add_label(context, "a", 0);
  add_type(context, {"a", "lost"});
  const auto w = written([&](OutputFile& out) { emit_lookup_field(out, context); }, 0);
  EXPECT_EQ(w.out, fatal_text("lookup-label-code", "lost"));
  // The line for a is already in the file when lost is looked up; the closing braces are never
  // written.
  EXPECT_EQ(w.file, lines({"static int lookup_field (int tag, int label)", "{ switch (tag) {", "  case 0:",
                           "  switch (label) {", "     case 0: return 0; break;"}));
}

}  // namespace
}  // namespace ombrel
