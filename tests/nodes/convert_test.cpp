// The converter: the node made for each form, numbered in post-order, and its reports on bad input.
#include <gtest/gtest.h>

#include "core/entry.h"
#include "nodes/variant_labels.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::fatal_of;
using test::NodeRun;
using test::report1;
using test::shape;

// In the expected text the number before each colon is the node's id and the brackets hold its
// subs. Children are numbered before their parent, so (f a b) gives 0, 1 and 2 to its parts and 3
// to the call. The ids also show the order of conversion: in a record the rest is converted before
// the field's value.
TEST(Convert, NodesAndIdsOfEachForm) {
  // Compare the letrec case with the fix case below it. The letrec keeps its bindings as written,
  // while fix moves the function to the front. The ids stay in source order even so: the literal
  // is still 0 and the function 3.
  const std::pair<const char*, const char*> cases[] = {
      {"(f a b)", "3:call[0:f 1:a 2:b]"},
      {"{a=x b=y}", "4:%rextend a[2:%rextend b[0:%rmake #f 1:y] 3:x]"},
      {"{}", "0:%rmake #f"},
      {"{a=1 ...}", "4:%rextend a[2:%rextend ...[0:%rmake #f 1:'(bool:false)] 3:'1]"},
      {"a.b.c", "2:%raccess c[1:%raccess b[0:a]]"},
      {":none", "0:nil:none"},
      {"(:none)", "0:%vcon (none 0)"},
      {"(:some x y)", "2:%vcon (some 2)[0:x 1:y]"},
      {"(dt:alt 1 2)", "3:call[0:dt:alt 1:'1 2:'2]"},
      {"#t", "0:'(bool:true)"},
      {"#f", "0:'(bool:false)"},
      {"#u", "0:'#u"},
      {"#\\a", "0:'#\\a"},
      {"\"s\"", "0:'\"s\""},
      {"#(x 1)", "0:'#(x 1)"},
      {"(begin)", "0:seq"},
      {"(begin e)", "1:seq[0:e]"},
      {"(function f (x))", "1:fn f(x)[0:seq]"},
      {"(function f (x y) x)", "2:fn f(x y)[1:seq[0:x]]"},
      {"(letrec ((a 1) (b (function b () 2))) a)", "6:fix(a b)[0:'1 3:fn b()[2:seq[1:'2]] 5:seq[4:a]]"},
      {"(fix (a b) (1 (function b () 2)) a)", "6:fix(b a)[3:fn b()[2:seq[1:'2]] 0:'1 5:seq[4:a]]"},
      {"(fix () ())", "1:fix()[0:seq]"},
      {"(let-splat ((a 1)) a)", "3:let(a)[0:'1 2:seq[1:a]]"},
      {"(let_subst (a m1) a)", "1:subst a->m1[0:a]"},
      {"(%nvcase tree v (leaf node) (0 3) (a b) e)", "4:nvcase tree(leaf node)(0 3)[0:v 3:e 1:a 2:b]"},
      {"(%nvcase tree v (leaf) (0) (a))", "7:%nvcase tree[0:v 2:call[1:leaf] 4:call[3:'0] 6:call[5:a]]"},
      {"(%%cexp (int -> int) \"abs(%0)\" x)", "1:cexp int->int abs(%0)[0:x]"},
      {"(%%cexp int abs x)", "2:%%cexp int[0:abs 1:x]"},
      {"(if a b c)", "3:if[0:a 1:b 2:c]"},
      {"(if a b)", "3:call[0:if 1:a 2:b]"},
      {"(quote)", "1:call[0:quote]"},
      {"(quote x)", "0:'x"},
      {"(literal (1))", "0:'(list:cons 1 (list:nil))"},
      {"(let_subst (x y) a b)", "6:call[0:let_subst 3:call[1:x 2:y] 4:a 5:b]"},
      {"(set! x 1)", "1:set! x[0:'1]"},
      {"(set! 1 2)", "3:call[0:set! 1:'1 2:'2]"},
      {"(%foo p)", "0:%foo p"},
      {"(%foo (a b) c)", "1:%foo (a b)[0:c]"},
      {"((f x) y)", "4:call[2:call[0:f 1:x] 3:y]"},
      {"(1 2)", "2:call[0:'1 1:'2]"},
  };
  for (const auto& [text, expected] : cases) {
    // Each case needs its own run, or the ids would continue from the case before.
    NodeRun run;
    EXPECT_EQ(shape(convert(text)), expected) << text;
  }
}

TEST(Convert, SizesCountTheWholeSubtree) {
  NodeRun run;
  Node* n = convert("(fix (a b) (1 (function b () 2)) a)");
  // The fix node itself, 3 for the function with its body and literal, 1 for the literal 1, and 2
  // for the body sequence make 7. The head of the subs is the function, because functions are
  // moved first.
  EXPECT_EQ(n->size, 7);
  EXPECT_EQ(n->subs->head->size, 3);
}

TEST(Convert, SignatureVariablesAreDrawnBeforeTheArguments) {
  NodeRun run;
  Node* n = convert("(%%cexp ('a 'b -> 'a) \"f(%0,%1)\" (%%cexp ('c -> 'c) \"g(%0)\" x) y)");
  // The outer signature takes t0 and t1 before the inner one takes t2, although the inner node is
  // finished first and has the lower id.
  EXPECT_EQ(shape(n), "3:cexp (t0, t1)->t0 f(%0,%1)[1:cexp t2->t2 g(%0)[0:x] 2:y]");
  // Newest first.
  EXPECT_EQ(type_repr(n->t->tvars->head), "t1");
  EXPECT_EQ(type_repr(n->t->tvars->tail->head), "t0");
  // Three uses of 'a draw one variable, so the list has no second element; a signature without
  // variables leaves it null.
  EXPECT_EQ(convert("(%%cexp (int 'a 'a 'a -> int) \"h\")")->t->tvars->tail, nullptr);
  EXPECT_EQ(convert("(%%cexp (int -> int) \"h\")")->t->tvars, nullptr);
}

TEST(Convert, SortFixInitsKeepsEachGroupsOrder) {
  NodeRun run;
  Node* lit = convert("1");
  Node* f1 = convert("(function b ())");
  Node* call = convert("(g)");
  Node* f2 = convert("(function d ())");
  auto names = [](std::initializer_list<const char*> l) {
    ListBuilder<const Symbol*> b;
    for (const char* s : l) b.push(intern(s));
    return b.finish();
  };
  auto inits = [](std::initializer_list<Node*> l) { return list_from(std::vector<Node*>(l)); };
  // The functions b and d move in front of a and c. Within each group the written order stays, and
  // names and inits move together, so position i in one list still belongs to position i in the
  // other.
  FixInits s = sort_fix_inits(names({"a", "b", "c", "d"}), inits({lit, f1, call, f2}), nullptr);
  EXPECT_EQ(to_printed_string(s.names), "(b d a c)");
  EXPECT_EQ(to_vector(s.inits), (std::vector<Node*>{f1, f2, lit, call}));
  FixInits same = sort_fix_inits(names({"a", "c"}), inits({lit, call}), nullptr);
  EXPECT_EQ(to_printed_string(same.names), "(a c)");
  // With functions alone nothing moves: d stays before b, so the names are not sorted by their
  // text.
  FixInits funs = sort_fix_inits(names({"d", "b"}), inits({f2, f1}), nullptr);
  EXPECT_EQ(to_vector(funs.inits), (std::vector<Node*>{f2, f1}));
}

// Constructions only, each label once in written order, however deep; the walk draws no node id and
// interns nothing.
TEST(Convert, BuiltVariantLabels) {
  // In the first case :b is built twice but listed once, at its first place, and :c is found two
  // calls further down.
  const std::pair<const char*, const char*> cases[] = {
      {"(f (:b 1) (:a) (g (:b 2) (h (:c x))))", "(b a c)"},
      {"(%vcon (d 0))", "(d)"},
      {"(%%cexp ('a -> 'a) \"%0\" (:e))", "(e)"},
      // Malformed params build nothing; a constructor reference is no construction.
      {"(begin :none (%vcon 5) (%vcon ()))", "()"},
      {"(vcase x)", "()"},
  };
  for (const auto& [text, labels] : cases) {
    NodeRun run;
    const Node* tree = convert(text);
    // The counters are read after the conversion, which does draw ids and symbols, so the
    // comparison covers the walk alone.
    const std::int64_t ids = run.globals.node_id_counter.get();
    const std::int64_t symbols = Session::current().symbols.counter();
    EXPECT_EQ(to_printed_string(built_variant_labels(tree)), labels) << text;
    EXPECT_EQ(run.globals.node_id_counter.get(), ids) << text;
    EXPECT_EQ(Session::current().symbols.counter(), symbols) << text;
  }
  NodeRun run;
  Node* deep = convert("(:z)");
  // This makes 200000 nested sequences, and the walk over them runs without on_big_stack. A walk
  // that used a stack frame for each level would risk running out of stack.
  for (int i = 0; i < 200000; ++i) deep = make_node(node_sequence(), cons(deep, NodeList{nullptr}));
  EXPECT_EQ(to_printed_string(built_variant_labels(deep)), "(z)");
}

// The reports show the parsed form of the bad part: {u1 x} is the symbol x and {u5 3} the number
// 3. For bindings the text starts at the first bad one and includes those after it, so ((a 1) (b)
// (c 3)) reports b and c. Syntax errors end with status 10, the other cases with 1.
TEST(Convert, BadInputReports) {
  struct Case {
    const char* text;
    std::string report;
    int status;
  } cases[] = {
      {"()", report1("syntax error: ", "()"), 10},
      {"(f ())", report1("syntax error: ", "()"), 10},
      {"(%foo)", report1("null primapp missing params?", "({u1 %foo})"), 1},
      {"(function f (x 3) y)", report1("malformed formal", "({u1 x} {u5 3})"), 1},
      {"(fix (a 1) () a)", report1("malformed formal", "({u1 a} {u5 1})"), 1},
      {"(letrec ((a 1) (b) (c 3)) a)", report1("unpack-bindings", "({u0 ({u1 b})} {u0 ({u1 c} {u5 3})})"), 1},
      {"(let-splat ((a 1 2)) a)", report1("unpack-bindings", "({u0 ({u1 a} {u5 1} {u5 2})})"), 1},
      {"(letrec (x) a)", report1("unpack-bindings", "({u1 x})"), 1},
      // The bindings are taken apart before anything inside them is converted.
      {"(letrec ((a ()) b) a)", report1("unpack-bindings", "({u1 b})"), 1},
      {"(quote #t)", report1("unhandled literal type", "{u4 #t}"), 1},
      {"(literal (1 #f))", report1("unhandled literal type", "{u4 #f}"), 1},
      {"(%nvcase t v (1) (0) (a) e)", report1("sexp->symbol", "{u5 1}"), 1},
      {"(%nvcase t v (a) (x) (a) e)", report1("sexp->int", "{u1 x}"), 1},
      {"(%%cexp (int ->) \"f\")", report1("bad arrow type", "({u1 int} {u1 ->})"), 1},
      {"(fix (a) (1 2) a)", report1("fix: more inits than names", "({u1 a})"), 1},
      {"(fix (a b) (1) a)", "\n***\nRuntime Error, halting: \"list index out of range\"\n", 1},
  };
  for (const auto& c : cases) {
    NodeRun run;
    test::Fatal f = fatal_of([&] { convert(c.text); });
    EXPECT_EQ(f.report, c.report) << c.text;
    EXPECT_EQ(f.status, c.status) << c.text;
  }
}

TEST(Convert, DeepNestingOnTheLargeStack) {
  int status = on_big_stack([] {
    NodeRun run;
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "(begin ";
    text += "x";
    text.append(100000, ')');
    Node* n = convert(text);
    // There are 100000 sequences and one x, so the size is 100001. Ids start at 0 and the root is
    // numbered last, which gives it 100000.
    return n->size == 100001 && n->id == 100000 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ombrel
