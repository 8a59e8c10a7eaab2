/*
 * Checks how get_record_sig turns a record type into a list of its label symbols sorted by name,
 * with `...` added when the row ends in a variable. The helpers build types from written text or
 * predicate by predicate, and need a live TypeRun for the base types and variable ids. A row that
 * breaks the expected shape gives the empty list, while a type that is not a one-argument
 * rproduct, directly or inside a two-argument moo, prints a line and ends the run.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/front/first_form.h"
#include "tests/support/outcome.h"
#include "tests/types/type_fixture.h"
#include "types/parse_type.h"
#include "types/record_sig.h"

namespace ombrel {
namespace {

using test::P;
using test::sx;
using test::TypeRun;
using testing::fatal_text;
using testing::outcome_of;

// Uses a console of its own in capture mode, so that a successful call is also shown to print
// nothing.
std::string sig_text(const Type* t) {
  Console console;
  console.capture();
  std::string s = to_printed_string(get_record_sig(console, t));
  EXPECT_EQ(console.captured(), "");
  return s;
}

// The table lives for one call, so the same variable name in two texts gives two distinct
// variables.
const Type* written(std::string_view text) {
  TvarTable tvars;
  return parse_type_star(sx(text), tvars);
}

const Type* row_end() { return P("rdefault", {P("abs")}); }
const Type* present(const Type* t) { return P("pre", {t}); }

// The record type of present int fields with these labels, in this order, closed or open.
const Type* record_of(std::initializer_list<const char*> labels, bool open) {
  // The row is built from its tail outwards, hence the reverse walk: {"b", "a"} closed becomes
  // rlabel(b, pre(int), rlabel(a, pre(int), rdefault(abs))), with b outermost. An open row takes
  // one new variable id from the current run.
  std::vector<const char*> v(labels);
  const Type* row = open ? new_tvar() : row_end();
  for (auto it = v.rbegin(); it != v.rend(); ++it) row = rlabel(P(*it), present(type_globals().int_type), row);
  return P("rproduct", {row});
}

// The open record with six labels shows that `...` is sorted like any other name: its first byte
// 0x2e falls after "-" (0x2d) and before "9" (0x39). A repeated label stays twice in the result.
TEST(RecordSig, Table) {
  TypeRun run;
  const Type* i = run.types.int_type;
  const Type* v = new_tvar();
  const Type* row_ab = rlabel(P("a"), present(i), rlabel(P("b"), present(i), row_end()));
  struct Case {
    const Type* t;
    std::string want;
  } cases[] = {
      {written("{b=int a=char}"), "(a b)"},
      {written("{b=int ...}"), "(... b)"},
      {record_of({"zz", "a1", "B", "_x", "9", "-"}, true), "(- ... 9 B _x a1 zz)"},
      {written("{}"), "()"},
      {P("rproduct", {v}), "(...)"},
      {written("{a=int a=int}"), "(a a)"},
      // Present a, then an absent b: nothing, not (a).
      {P("rproduct", {rlabel(P("a"), present(i), rlabel(P("b"), P("abs"), row_end()))}), "()"},
      {P("rproduct", {rlabel(P("a"), present(i), rlabel(P("b"), new_tvar(), row_end()))}), "()"},
      {P("rproduct", {rlabel(new_tvar(), present(i), row_end())}), "()"},
      {P("rproduct", {rlabel(P("a"), present(i), P("rlabel", {P("b"), present(i)}))}), "()"},
      {P("rproduct", {P("int")}), "()"},
      // rdefault ends the walk whatever its arguments.
      {P("rproduct", {rlabel(P("a"), present(i), P("rdefault"))}), "(a)"},
      // pre's argument is not looked at; a label with arguments counts by its name.
      {P("rproduct", {rlabel(P("a", {i}), P("pre"), row_end())}), "(a)"},
      {P("moo", {v, P("rproduct", {row_ab})}), "(a b)"},
      {P("moo", {v, P("moo", {v, P("rproduct", {row_ab})})}), "(a b)"},
      {P("rproduct", {rlabel(P("b"), present(i), P("moo", {v, rlabel(P("a"), present(i), v)}))}), "(... a b)"},
      {P("rproduct", {rlabel(P("b"), present(i), P("moo", {v}))}), "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(sig_text(c.t), c.want) << type_repr(c.t);
}

// Capitals come before small letters, a prefix before the longer name, and the two-byte name last,
// because 0xc3 compares as an unsigned value above the ASCII letters.
TEST(RecordSig, SortsByNameBytes) {
  TypeRun run;
  const Type* t = record_of({"b", "\xc3\xa9", "a", "ab", "A"}, false);
  std::vector<std::string> names;
  Console console;
  for (const Symbol* s : each(get_record_sig(console, t))) names.push_back(std::string(s->name));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "ab", "b", "\xc3\xa9"}));
}

// The variable's class holds a proper record, yet the call looks at the variable itself and fails.
// A caller holding a joined type has to resolve it first.
TEST(RecordSig, LinksAreNotFollowed) {
  TypeRun run;
  const Type* v = new_tvar();
  type_union(v, written("{a=int}"));
  auto o = outcome_of([&](Console& console) { get_record_sig(console, v); });
  // The second slot of the printed record is the parent link, so the expected text contains the
  // whole record type that v was joined to.
  EXPECT_EQ(o.out, "unable to get record sig: t0\n" +
                       fatal_text("bad record sig", "{u0 0 {u2 <u1> {u0 " + to_printed_string(type_find(v)) + "} #f}}"));
}

// The report has two parts: a readable line in type_repr form, then the fatal text with the object
// in its printed form. Both must follow what the console already held.
TEST(RecordSig, FailuresPrintTheTypeFirst) {
  TypeRun run;
  const Type* v = new_tvar();
  // One row object is used in several cases. Printing spells it out at each place, so
  // rproduct(row, row) shows the same text twice.
  const Type* row = P("rdefault", {P("abs")});
  struct Case {
    const Type* t;
    std::string line;
    std::string object;
  } cases[] = {
      {run.types.int_type, "int", "{u1 int () {u2 <u1> <u1> #f}}"},
      {v, "t0", "{u0 0 {u2 <u1> <u1> #f}}"},
      {P("rproduct", {row, row}), "rproduct(rdefault(abs), rdefault(abs))",
       "{u1 rproduct ({u1 rdefault ({u1 abs () {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}} "
       "{u1 rdefault ({u1 abs () {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}"},
      {P("rproduct"), "rproduct", "{u1 rproduct () {u2 <u1> <u1> #f}}"},
      // Through a moo, the inner type is the one reported.
      {P("moo", {v, P("list", {v})}), "list(t0)", "{u1 list ({u0 0 {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}"},
      {P("moo", {P("rproduct", {row})}), "moo(rproduct(rdefault(abs)))",
       "{u1 moo ({u1 rproduct ({u1 rdefault ({u1 abs () {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}) "
       "{u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}"},
  };
  // Each failing call gets its own outcome_of, which lets the loop go on to the next case after a
  // run has ended.
  for (const auto& c : cases) {
    auto o = outcome_of([&](Console& console) {
      console << "before\n";
      get_record_sig(console, c.t);
    });
    EXPECT_EQ(o.out, "before\nunable to get record sig: " + c.line + "\n" + fatal_text("bad record sig", c.object));
    EXPECT_EQ(o.status, 1);
  }
}

// The signature has 100000 labels plus the `...`. Byte order puts f10 straight after f1 and ahead
// of f2, although the row was built in numeric order with f99999 outermost.
TEST(RecordSig, WideRecords) {
  TypeRun run;
  const Type* row = new_tvar();
  for (int n = 0; n < 100000; ++n) row = rlabel(P("f" + std::to_string(n)), present(run.types.int_type), row);
  Console console;
  List<const Symbol*> sig = get_record_sig(console, P("rproduct", {row}));
  EXPECT_EQ(length(sig), 100001u);
  EXPECT_EQ(sig->head, sym::ellipsis);
  EXPECT_EQ(sig->tail->head->name, "f0");
  EXPECT_EQ(sig->tail->tail->head->name, "f1");
  EXPECT_EQ(sig->tail->tail->tail->head->name, "f10");
}

}  // namespace
}  // namespace ombrel
