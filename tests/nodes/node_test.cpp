// The node record and its constructors, binder records, and literal constants with their texts.
#include <gtest/gtest.h>

#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::Fatal;
using test::fatal_of;
using test::NodeRun;
using test::report1;
using test::sx;

// Every call makes a new node and so draws an id.
Node* leaf() { return make_node(node_literal(literal_int(7)), nullptr); }

TEST(Node, IdsSizesAndThePlaceholder) {
  NodeRun run;
  Node* a = leaf();
  EXPECT_EQ(a->id, 0);
  // The inner leaf is made while the arguments are evaluated, so it gets id 1 and the sequence
  // gets 2.
  Node* n = make_node(node_sequence(), cons(a, cons(leaf(), NodeList{nullptr})));
  EXPECT_EQ(n->id, 2);
  EXPECT_EQ(n->size, 3);
  // The same sub twice counts twice.
  Node* twice = make_node(node_sequence(), cons(n, cons(n, NodeList{nullptr})));
  // 1 + 3 + 3: a size adds up the subs as listed, without noticing that both are the same node.
  EXPECT_EQ(twice->size, 7);
  Node* empty = make_node(node_sequence(), nullptr);
  EXPECT_EQ(empty->size, 1);
  EXPECT_EQ(empty->flags, 0);
  EXPECT_EQ(empty->subs, nullptr);
  EXPECT_EQ(empty->type, run.types.placeholder_type);
  EXPECT_EQ(a->type, empty->type);
  // Two leaves and three sequences. An id is drawn for each node made, whether or not it is ever
  // used as a sub.
  EXPECT_EQ(run.globals.node_id_counter.get(), 5);
}

TEST(Node, BindingConstructorsAndUnpackFix) {
  NodeRun run;
  Node* body = make_node(node_sequence(), cons(leaf(), NodeList{nullptr}));
  // Without names and inits the body is the single sub, so the body must always be found from the
  // end of the list.
  Node* f = node_fix(nullptr, nullptr, body);
  EXPECT_EQ(length(f->subs), 1u);
  EXPECT_EQ(f->size, 1 + body->size);
  Node* i1 = leaf();
  Node* i2 = leaf();
  Node* l = node_let(cons(intern("a"), cons(intern("b"), List<const Symbol*>{nullptr})),
                     cons(i1, cons(i2, NodeList{nullptr})), body);
  EXPECT_EQ(to_vector(l->subs), (std::vector<Node*>{i1, i2, body}));
  // unpack_fix splits off the last sub as the body and returns the others in order. It also serves
  // a let, whose subs have the same layout. A list with just the body gives null inits, and an
  // empty list is fatal.
  FixParts parts = unpack_fix(l->subs);
  EXPECT_EQ(parts.body, body);
  EXPECT_EQ(to_vector(parts.inits), (std::vector<Node*>{i1, i2}));
  FixParts one = unpack_fix(cons(body, NodeList{nullptr}));
  EXPECT_EQ(one.body, body);
  EXPECT_EQ(one.inits, nullptr);
  Node* v = make_node(node_varref(intern("x")), nullptr);
  Node* e = leaf();
  Node* c = node_nvcase(intern("t"), nullptr, nullptr, v, cons(i1, NodeList{nullptr}), e);
  // The subs are not in the order of the arguments: the else part comes second, before the
  // alternatives. Code that walks the subs must skip two to reach the first alternative.
  EXPECT_EQ(to_vector(c->subs), (std::vector<Node*>{v, e, i1}));

  Fatal none = fatal_of([] { unpack_fix(nullptr); });
  EXPECT_EQ(none.report, "\n***\nRuntime Error, halting: \"unpack-fix: no body?\"\n");
  EXPECT_EQ(fatal_of([&] { varref_to_name(e->t); }).report, "\n***\nRuntime Error, halting: \"varref->name\"\n");
  EXPECT_EQ(varref_to_name(v->t), intern("x"));
}

// Each call returns a new record, but the joined name is interned, so equal names can be compared
// by address. The number is written with its sign: -3 gives x_-3.
TEST(Node, VardefNamesAreInterned) {
  NodeRun run;
  Vardef* a = make_vardef(intern("count"), 0);
  Vardef* b = make_vardef(intern("count"), 0);
  EXPECT_EQ(a->new_name->name, "count_0");
  EXPECT_EQ(a->new_name, b->new_name);
  EXPECT_NE(a, b);
  EXPECT_EQ(make_vardef(intern("x"), 12)->new_name->name, "x_12");
  EXPECT_EQ(make_vardef(intern("x"), -3)->new_name->name, "x_-3");
}

// Plain lists turn into nested list:cons constructions. A constructor name inside a list takes
// everything after it as its own arguments and becomes the tail, so (1 list:nil) reads the same as
// (1). String contents are written without escapes: an escaped quote comes out bare.
TEST(Literal, TextsOfData) {
  NodeRun run;
  const std::pair<const char*, const char*> cases[] = {
      {"()", "(list:nil)"},
      {"(1 2)", "(list:cons 1 (list:cons 2 (list:nil)))"},
      {"(1 list:cons 2 (list:nil))", "(list:cons 1 (list:cons 2 (list:nil)))"},
      {"(list:cons 1 (list:nil))", "(list:cons 1 (list:nil))"},
      {"(1 list:nil)", "(list:cons 1 (list:nil))"},
      {"(bool:true)", "(bool:true)"},
      {"(#\\b foo #u)", "(list:cons #\\b (list:cons foo (list:cons #u (list:nil))))"},
      {"#(1 (2))", "#(1 (list:cons 2 (list:nil)))"},
      {"#()", "#()"},
      {"(x bool:true)", "(list:cons x (bool:true))"},
      {"(:some 1 2)", "(nil:some 1 2)"},
      {"(tree:node (tree:leaf) 3)", "(tree:node (tree:leaf) 3)"},
      {"\"abc\"", "\"abc\""},
      {"\"a\\\"b\\nc\"", "\"a\"b\nc\""},
      {"#\\newline", "#\\\n"},
      {"-42", "-42"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(literal_to_string(build_literal(sx(text))), expected) << text;
  // Both ways of making true must agree on the symbol's address, not just on its text.
  EXPECT_EQ(build_literal(sx("(bool:true)"))->sym, literal_bool(true)->sym);
}

// The report names the part that has no literal form, not the datum around it: (1 (2 #f)) reports
// #f alone.
TEST(Literal, DataWithoutALiteralFailOnTheInnermostPart) {
  NodeRun run;
  const std::pair<const char*, const char*> cases[] = {
      {"#t", "{u4 #t}"},
      {"(1 #t)", "{u4 #t}"},
      {"(1 (2 #f))", "{u4 #f}"},
      {"#(1 a:b)", "{u9 a b}"},
      {"a:b", "{u9 a b}"},
      {"{a=1}", "{u8 ({u0 a {u5 1}})}"},
      {"(1 x.y)", "{u10 {u1 x} y}"},
  };
  for (const auto& [text, object] : cases) {
    Fatal f = fatal_of([&] { build_literal(sx(text)); });
    EXPECT_EQ(f.report, report1("unhandled literal type", object)) << text;
  }
}

TEST(Literal, LongListsNeedNoDeepStack) {
  NodeRun run;
  std::string text = "(";
  for (int i = 0; i < 1000000; ++i) text += "1 ";
  text += ")";
  const Literal* v = build_literal(sx(text));
  std::string s = literal_to_string(v);
  // Each element adds the 14 characters of "(list:cons 1 )", its closing parenthesis included, and
  // the end adds 10, so the text has 14000010 characters. The constructions nest a million deep,
  // and neither the building nor the printing may recurse for each level.
  EXPECT_EQ(s.size(), 1000000 * std::string("(list:cons 1 )").size() + std::string("(list:nil)").size());
  EXPECT_TRUE(s.starts_with("(list:cons 1 (list:cons 1 "));
  EXPECT_TRUE(s.ends_with("(list:nil)" + std::string(1000000, ')')));
}

}  // namespace
}  // namespace ombrel
