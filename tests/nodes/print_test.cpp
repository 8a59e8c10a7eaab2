// The node listing, byte for byte, on hand-built trees.
#include <gtest/gtest.h>

#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::NodeRun;

// A node with the fields given, as later passes leave them.
Node* N(std::int64_t id, std::int64_t size, std::int64_t flags, const NodeT* t, const Type* type,
        std::initializer_list<Node*> subs = {}) {
  // make_node draws an id and computes a size, and both are then overwritten. The numbers in these
  // tests are therefore free to disagree with the tree, which shows that the listing prints what
  // is stored.
  Node* n = make_node(t, list_from(std::vector<Node*>(subs)));
  n->id = id;
  n->size = size;
  n->flags = flags;
  n->type = type;
  return n;
}

// Interned names in the order given; an empty list gives null.
List<const Symbol*> names(std::initializer_list<const char*> l) {
  ListBuilder<const Symbol*> b;
  for (const char* s : l) b.push(intern(s));
  return b.finish();
}

// The result is stored before the argument, although the printed form puts it last.
const Type* arrow(const Type* result, const Type* arg) {
  return pred(sym::arrow, cons(result, cons(arg, TypeList{nullptr})));
}

TEST(Listing, TypedFunction) {
  NodeRun run;
  const Type* i = run.types.int_type;
  Node* root = N(20, 5, 4, node_function(intern("loop_1"), names({"n_2"})), arrow(i, i),
                 {N(19, 4, 4, node_sequence(), i,
                    {N(18, 3, 5, node_call(), i,
                       {N(16, 1, 4, node_varref(intern("loop_1")), arrow(i, i)),
                        N(17, 1, 4, node_varref(intern("n_2")), i)})})});
  // Id, size and flags are right-aligned in 6, 5 and 5 columns. The root's kind follows at once,
  // and a node at depth d > 0 is indented by 2d - 1 blanks: 1, 3 and 5 here.
  EXPECT_EQ(pp_node_text(root),
            "\n"
            "    20    5  100function loop_1 (n_2) : int->int\n"
            "    19    4  100 sequence : int\n"
            "    18    3  101   call : int\n"
            "    16    1  100     varref loop_1 : int->int\n"
            "    17    1  100     varref n_2 : int\n");
}

TEST(Listing, BeforeTyping) {
  NodeRun run;
  const Type* q = run.types.placeholder_type;
  Node* root = N(9, 5, 0, node_let(names({"y_4"})), q,
                 {N(5, 1, 4, node_primapp(sym::rmake, sexp_bool(false)), q),
                  N(8, 3, 0, node_call(), q,
                    {N(6, 1, 4, node_varref(intern("g_3")), q), N(7, 1, 4, node_varref(intern("y_4")), q)})});
  // Flags of 0 leave their five columns blank, so the let line looks indented although it is at
  // depth 0. The placeholder type prints as a question mark.
  EXPECT_EQ(pp_node_text(root),
            "\n"
            "     9    5     let (y_4) : ?\n"
            "     5    1  100 primapp %rmake #f : ?\n"
            "     8    3      call : ?\n"
            "     6    1  100   varref g_3 : ?\n"
            "     7    1  100   varref y_4 : ?\n");
}

TEST(Listing, LinesOfTheOtherKinds) {
  NodeRun run;
  const Type* i = run.types.int_type;
  // Each at its depth under a chain of empty sequences; only the last line is compared.
  auto line_at = [](Node* n, int depth) {
    // Wraps the node in one sequence for each level. The nodes passed in have no subs, so their
    // line is the last one. The final newline is removed first, or the search for the last line
    // break would find that one and return an empty line.
    for (int d = 0; d < depth; ++d) n = make_node(node_sequence(), cons(n, NodeList{nullptr}));
    std::string text = pp_node_text(n);
    text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  };
  // The arities print in their own parentheses after the alternatives' names, in the same order:
  // leaf 0, node 3.
  List<std::int64_t> arities = cons(std::int64_t{0}, cons(std::int64_t{3}, List<std::int64_t>{nullptr}));
  EXPECT_EQ(line_at(N(31, 9, 0, node_nvcase(intern("tree"), names({"leaf", "node"}), arities), i), 1),
            "    31    9      nvcase tree(leaf node) (0 3) : int");
  EXPECT_EQ(line_at(N(12, 2, 4, node_cexp(nullptr, arrow(i, i), "abs(%0)"), i), 2),
            "    12    2  100   cexp int->int abs(%0) : int");
  EXPECT_EQ(line_at(N(11, 1, 4, node_literal(literal_int(42)), i), 3), "    11    1  100     literal 42 : int");
  EXPECT_EQ(line_at(N(40, 30, 0, node_fix(names({"loop_1", "main_5"})), i), 0),
            "    40   30     fix (loop_1 main_5) : int");
  EXPECT_EQ(line_at(N(14, 2, 4, node_varset(intern("n_2")), run.types.undefined_type), 1),
            "    14    2  100 varset n_2 : undefined");
  EXPECT_EQ(line_at(N(7, 2, 0, node_subst(intern("a"), intern("b")), i), 1), "     7    2      subst a->b");
  // Empty lists leave their parentheses empty; depth 4 is seven blanks.
  EXPECT_EQ(line_at(N(1, 1, 1, node_nvcase(sym::nil, nullptr, nullptr), i), 4),
            "     1    1    1       nvcase nil() () : int");
  EXPECT_EQ(line_at(N(2, 1, 0, node_function(intern("f"), nullptr), i), 0), "     2    1     function f () : int");
  EXPECT_EQ(line_at(N(3, 1, 0, node_let(nullptr), i), 0), "     3    1     let () : int");
  // Wide values are written whole.
  EXPECT_EQ(line_at(N(1234567, 123456, 0, node_conditional(), i), 0), "1234567123456     conditional : int");
  // A signature's variable shows as stored.
  const Type* v = new_tvar();
  EXPECT_EQ(line_at(N(5, 1, 0, node_cexp(nullptr, v, "x"), i), 0), "     5    1     cexp t0 x : int");
}

TEST(Listing, SharedSubtreesAreListedUnderEachParent) {
  NodeRun run;
  Node* shared = make_node(node_varref(intern("x")), nullptr);
  Node* root = make_node(node_sequence(), cons(shared, cons(shared, NodeList{nullptr})));
  // The root's size of 3 counts the shared node twice, and both lines show the same id 0. The
  // listing marks nothing as shared.
  EXPECT_EQ(pp_node_text(root), "\n     1    3     sequence : ?\n     0    1      varref x : ?\n     0    1      varref x : ?\n");
  EXPECT_EQ(pp_node_text(shared), "\n     0    1     varref x : ?\n");
}

// There are no leading zeros, and 0 gives an empty text rather than "0", which is why the flags
// column can be blank.
TEST(Listing, FlagsInBaseTwo) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, ""}, {1, "1"}, {4, "100"}, {5, "101"}, {7, "111"}};
  NodeRun run;
  for (const auto& [n, text] : cases) EXPECT_EQ(flags_repr(n), text) << n;
}

}  // namespace
}  // namespace ombrel
