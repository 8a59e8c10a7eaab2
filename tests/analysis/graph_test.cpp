// The dependency graph of a tree and the strongly connected components of a graph.
#include <gtest/gtest.h>

#include "analysis/graph.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::fatal_of;
using test::NodeRun;
using test::report1;

std::string text_of(const DependencyGraph* g) {
  std::string out;
  g->iterate([&](const Symbol* k, SymbolSet* s) {
    if (!out.empty()) out += " ";
    out += std::string(k->name) + ":" + to_printed_string(s->get());
  });
  return out;
}

TEST(DependencyGraph, VerticesAndTheirSets) {
  const std::pair<const char*, const char*> cases[] = {
      {"(f (g x) (set! y 1) x)", "top:(f g x y)"},
      {"(set! x 1)", "top:(x)"},
      // Interning order, not alphabetical: zeta was read first.
      {"(zeta alpha (letrec ((mid 1)) mid))", "top:(zeta alpha mid) mid:()"},
      {"(letrec ((f (function f (x) (g x)))) 0)", "top:() f:(x g)"},
      // A nested fix's names go to its own vertices; its body to the enclosing binding.
      {"(letrec ((f (letrec ((h (function h () y))) h))) f)", "top:(f) f:(h) h:(y)"},
      // A binder alone mentions nothing.
      {"(letrec ((a (function a (p q) (let-splat ((r 1)) 2)))) 3)", "top:() a:()"},
      {"(letrec ((a (f a a a))) (letrec ((b a)) b))", "top:(b) a:(a f) b:(a)"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    Context context;
    const DependencyGraph* g = build_dependency_graph(convert(text), context);
    EXPECT_EQ(g, context.dependency_graph);
    EXPECT_EQ(text_of(g), expected) << text;
  }
}

struct LinkCase {
  const char* text;
  const char* plain;
  const char* linked;  // nullptr: the same as the plain graph
};

// Each text's plain graph, and its linked graph from `build`, which the context keeps.
template <std::size_t N>
void expect_linked(const LinkCase (&cases)[N], DependencyGraph* (*build)(Node*, Context&)) {
  for (const auto& c : cases) {
    NodeRun run;
    Context context;
    Node* tree = convert(c.text);
    EXPECT_EQ(text_of(build_dependency_graph(tree, context)), c.plain) << c.text;
    const DependencyGraph* linked = build(tree, context);
    EXPECT_EQ(linked, context.dependency_graph);
    EXPECT_EQ(text_of(linked), c.linked ? c.linked : c.plain) << c.text;
  }
}

// Typing an init types every fix inside it, so in the linked graph the vertex holding a fix also leads
// to each of its bindings, unless it reaches that binding already.
TEST(DependencyGraph, TheLinkedGraphLeadsToTheBindingsOfFixesInInits) {
  const LinkCase cases[] = {
      // Read by nothing: a call, a global.
      {"(letrec ((f (function f (a) (letrec ((w (g a))) a)))) f)", "top:(f) f:(a) w:(a g)", "top:(f) f:(a w) w:(a g)"},
      {"(letrec ((g 1) (v (letrec ((k g)) 5))) v)", "top:(v) g:() v:() k:(g)", "top:(v) g:() v:(k) k:(g)"},
      // Read by the nested body, or reached through a binding it reads: nothing added.
      {"(letrec ((f (function f () (letrec ((w (g))) w)))) f)", "top:(f) f:(w) w:(g)", nullptr},
      {"(letrec ((f (function f () (letrec ((u (function u () w)) (w (g))) (u))))) f)",
       "top:(f) f:(u) u:(w) w:(g)", nullptr},
      // Each holder links its own fix's bindings, inner ones first.
      {"(letrec ((f (letrec ((u (letrec ((w (g))) 1))) 2))) f)", "top:(f) f:() u:() w:(g)",
       "top:(f) f:(u) u:(w) w:(g)"},
      // A binding reached through another unread one gets no edge of its own.
      {"(letrec ((f (function f () (letrec ((a (b)) (b (function b () (g)))) 0)))) f)",
       "top:(f) f:() a:(b) b:(g)", "top:(f) f:(a) a:(b) b:(g)"},
      // A path out of the init comes back only through its holder: the holder's own name does not count.
      {"(letrec ((f (function f () (letrec ((w (f))) 1)))) f)", "top:(f) f:() w:(f)", "top:(f) f:(w) w:(f)"},
      // An unread helper function, too: the init holding it types it.
      {"(letrec ((f (function f () (letrec ((h1 (function h1 () 1)) (h2 (function h2 () (g)))) (h1))))) (f))",
       "top:(f) f:(h1) h1:() h2:(g)", "top:(f) f:(h1 h2) h1:() h2:(g)"},
      // Code outside every init is typed after every binding around it: top gains nothing.
      {"(letrec ((w (g))) (letrec ((u (g))) 5))", "top:() w:(g) u:(g)", nullptr},
  };
  expect_linked(cases, build_linked_graph);
}

// Typing an init types every fix inside it, so in the read-linked graph a name read or set anywhere
// inside a sibling's init is also that sibling's successor; a name bound while the read is typed adds
// nothing.
TEST(DependencyGraph, TheReadLinkedGraphLeadsFromASiblingToWhatItsInitsFixesRead) {
  const LinkCase cases[] = {
      // Read by nothing, at any depth, or set: the sibling holding the whole init leads to it.
      {"(letrec ((g 1) (v (letrec ((k g)) 5))) v)", "top:(v) g:() v:() k:(g)", "top:(v) g:() v:(g) k:(g)"},
      {"(letrec ((g 1) (v (letrec ((u (letrec ((w g)) 1))) 2))) v)", "top:(v) g:() v:() u:() w:(g)",
       "top:(v) g:() v:(g) u:() w:(g)"},
      {"(letrec ((g 1) (v (letrec ((k (set! g 2))) 5))) v)", "top:(v) g:() v:() k:(g)", "top:(v) g:() v:(g) k:(g)"},
      {"(letrec ((g 1) (v (function v () (letrec ((w (function w () g))) 1)))) v)", "top:(v) g:() v:() w:(g)",
       "top:(v) g:() v:(g) w:(g)"},
      // A local group's own sibling, read from deeper in one of its inits.
      {"(letrec ((f (function f () (letrec ((a (letrec ((w b)) 1)) (b 2)) a)))) f)", "top:(f) f:(a) a:() w:(b) b:()",
       "top:(f) f:(a) a:(b) w:(b) b:()"},
      // The holders themselves are bound while their inits are typed: a local function that calls the
      // function around it, and a local group whose sibling calls it, stay apart from their holder.
      {"(letrec ((f (function f () (letrec ((w (f))) 1)))) f)", "top:(f) f:() w:(f)", nullptr},
      {"(letrec ((h (function h (n) (letrec ((k (function k (x) (begin (h 0) x))) (u (k 0))) (k 1))))) h)",
       "top:(h) h:(k) k:(h x) u:(k)", nullptr},
      // A group read from the body of its fix is typed before that body: nothing added.
      {"(letrec ((g 1)) (letrec ((v (letrec ((w g)) 1))) v))", "top:(v) g:() v:() w:(g)", nullptr},
      // Names that no fix binds are no vertices to lead to.
      {"(letrec ((f (function f (a) (letrec ((w (g a))) a)))) f)", "top:(f) f:(a) w:(a g)", nullptr},
      // Code outside every init is typed after every binding around it: top gains nothing.
      {"(letrec ((w (g))) (letrec ((u (g))) 5))", "top:() w:(g) u:(g)", nullptr},
  };
  expect_linked(cases, build_read_linked_graph);
}

// The components keep the plain graph wherever its order binds every name in time, and the holders' links
// wherever they cut each fix as the reads' links do.
TEST(DependencyGraph, TheTypingGraphIsLinkedOnlyWhereThePlainOrderFails) {
  const std::pair<const char*, const char*> cases[] = {
      // w reads x, which the plain order types after v.
      {"(letrec ((v (letrec ((w x)) 5)) (x 1)) v)", "top:(v) v:(w) w:(x) x:()"},
      // What w reads is no fix binding, or is typed before v anyway.
      {"(letrec ((v (letrec ((w (g 1))) 5))) v)", "top:(v) v:() w:(g)"},
      {"(letrec ((x 1) (v (letrec ((w x)) 5))) (v x))", "top:(x v) x:() v:() w:(x)"},
      // Where the holders' links would join a local function and a sibling that calls it, the reads'
      // links: the plain order types h before x, which u reads.
      {"(letrec ((h (function h (n) (letrec ((k (function k (y) (begin (h 0) y))) (u (begin x (k 0)))) (k 1)))) (x 1)) h)",
       "top:(h) h:(k x) k:(h y) u:(k x) x:()"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    Context context;
    const DependencyGraph* g = build_typing_graph(convert(text), context);
    EXPECT_EQ(g, context.dependency_graph);
    EXPECT_EQ(text_of(g), expected) << text;
  }
}

TEST(DependencyGraph, EachBuildReplacesTheLast) {
  NodeRun run;
  Context context;
  Node* tree = convert("(letrec ((f (function f () (f)))) f)");
  const DependencyGraph* first = build_dependency_graph(tree, context);
  const DependencyGraph* second = build_dependency_graph(tree, context);
  EXPECT_NE(first, second);
  EXPECT_EQ(context.dependency_graph, second);
  EXPECT_EQ(text_of(first), text_of(second));
}

TEST(DependencyGraph, ANameBoundTwiceByFixEndsTheRun) {
  const std::pair<const char*, const char*> cases[] = {
      {"(begin (letrec ((a 1)) a) (letrec ((a 2)) a))", "a"},
      {"(letrec ((top 1)) 0)", "top"},
  };
  for (const auto& [text, name] : cases) {
    NodeRun run;
    Context context;
    Node* tree = convert(text);
    EXPECT_EQ(fatal_of([&] { build_dependency_graph(tree, context); }).report,
              report1("key already present in map", name))
        << text;
  }
}

// A graph from vertex lists: {"top", "f g"} gives top the successors f and g. Symbols are interned in
// the order the names first appear, so their indices follow the table.
const DependencyGraph* graph(std::initializer_list<std::pair<const char*, const char*>> entries) {
  auto* g = arena().make<DependencyGraph>();
  std::vector<std::pair<const Symbol*, SymbolSet*>> made;
  for (const auto& [key, succ] : entries) made.push_back({intern(key), nullptr});
  for (std::size_t i = 0; const auto& [key, succ] : entries) {
    SymbolSet* s = symbol_set_maker(nullptr);
    std::string rest = succ;
    for (std::size_t at = 0; at < rest.size();) {
      std::size_t end = rest.find(' ', at);
      if (end == std::string::npos) end = rest.size();
      if (end > at) s->add(intern(rest.substr(at, end - at)));
      at = end + 1;
    }
    g->add(made[i++].first, s);
  }
  return g;
}

TEST(Components, OrderOfComponentsAndNames) {
  struct Case {
    const char* intern_first;  // fixes the symbol order before the graph is built
    std::initializer_list<std::pair<const char*, const char*>> graph;
    const char* components;
  };
  const Case cases[] = {
      {"", {{"top", ""}}, "((top))"},
      {"f g x", {{"top", "f g"}, {"f", "f x"}, {"g", "f"}}, "((x) (f) (g) (top))"},
      {"f g", {{"top", "f"}, {"f", "g"}, {"g", "f"}}, "((f g) (top))"},
      {"f u", {{"top", "f"}, {"f", ""}, {"u", "f"}}, "((f) (top) (u))"},
      // A component lists its names by index, however they were visited.
      {"b a", {{"top", "a"}, {"a", "b"}, {"b", "a"}}, "((b a) (top))"},
      {"f y", {{"top", "f y"}, {"f", "f"}}, "((f) (y) (top))"},
  };
  for (const auto& c : cases) {
    NodeRun run;
    std::string names = c.intern_first;
    for (std::size_t at = 0; at < names.size();) {
      std::size_t end = names.find(' ', at);
      if (end == std::string::npos) end = names.size();
      intern(names.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(to_printed_string(strongly_connected_components(graph(c.graph))), c.components) << c.components;
  }
}

TEST(Components, TransposeHasEveryVertex) {
  NodeRun run;
  intern("f");
  intern("x");
  const DependencyGraph* t = transpose_graph(graph({{"top", "f"}, {"f", "x f"}}));
  EXPECT_EQ(text_of(t), "top:() f:(top f) x:(f)");
}

TEST(Components, LongChainsNeedNoDeepStack) {
  NodeRun run;
  auto* g = arena().make<DependencyGraph>();
  const int n = 300000;
  std::vector<const Symbol*> v;
  v.push_back(sym::top);
  for (int i = 0; i < n; ++i) v.push_back(intern("v" + std::to_string(i)));
  for (int i = 0; i < n; ++i) g->add(v[i], symbol_set_maker(cons(v[i + 1], List<const Symbol*>{nullptr})));
  // The last one refers back to the first, so the whole chain is one component.
  g->add(v[n], symbol_set_maker(cons(v[1], List<const Symbol*>{nullptr})));
  ComponentList c = strongly_connected_components(g);
  ASSERT_EQ(length(c), 2u);
  EXPECT_EQ(length(c->head), static_cast<std::size_t>(n));
  EXPECT_EQ(to_printed_string(c->tail->head), "(top)");
}

}  // namespace
}  // namespace ombrel
