#include "analysis/graph.h"

#include <unordered_set>
#include <vector>

#include "core/depth_guard.h"

namespace ombrel {

SymbolSet* symbol_set_maker(List<const Symbol*> symbols) {
  SymbolSet* s = symbol_set();
  for (const Symbol* x : each(symbols)) s->add(x);
  return s;
}

namespace {

void search(DependencyGraph& graph, Node* node, SymbolSet* set) {
  DepthGuard guard;
  const NodeT* t = node->t;
  switch (t->kind) {
    case NodeKind::Varref:
      set->add(t->name);
      return;
    case NodeKind::Varset:
      set->add(t->name);
      if (node->subs) search(graph, node->subs->head, set);
      return;
    case NodeKind::Fix: {
      NodeList sub = node->subs;
      for (const Symbol* name : each(t->names)) {
        SymbolSet* own = symbol_set_maker(nullptr);
        graph.add(name, own);
        if (!sub) error("list index out of range");
        search(graph, sub->head, own);
        sub = sub->tail;
      }
      if (!sub) error("list index out of range");
      search(graph, sub->head, set);
      return;
    }
    default:
      for (Node* s : each(node->subs)) search(graph, s, set);
  }
}

// Reports nothing: a malformed tree is the inliner's to report, in its own order.
void search_calls(DependencyGraph& graph, Node* node, SymbolSet* set) {
  DepthGuard guard;
  const NodeT* t = node->t;
  NodeList sub = node->subs;
  if (t->is(NodeKind::Call) && sub && sub->head->is(NodeKind::Varref)) {
    set->add(sub->head->t->name);
  } else if (t->is(NodeKind::Fix)) {
    for (List<const Symbol*> names = t->names; names && sub; names = names->tail, sub = sub->tail) {
      SymbolSet* own = symbol_set_maker(nullptr);
      graph.add(names->head, own);
      if (sub->head->is(NodeKind::Varref)) own->add(sub->head->t->name);
      search_calls(graph, sub->head, own);
    }
  }
  for (; sub; sub = sub->tail) search_calls(graph, sub->head, set);
}

}  // namespace

DependencyGraph* build_call_graph(Node* root) {
  DependencyGraph* graph = arena().make<DependencyGraph>();
  SymbolSet* top = symbol_set_maker(nullptr);
  graph->add(sym::top, top);
  search_calls(*graph, root, top);
  return graph;
}

DependencyGraph* build_dependency_graph(Node* root, Context& context) {
  DependencyGraph* graph = arena().make<DependencyGraph>();
  SymbolSet* top = symbol_set_maker(nullptr);
  graph->add(sym::top, top);
  search(*graph, root, top);
  context.dependency_graph = graph;
  return graph;
}

DependencyGraph* transpose_graph(const DependencyGraph* graph) {
  DependencyGraph* t = arena().make<DependencyGraph>();
  graph->iterate([&](const Symbol* k, SymbolSet*) { t->add(k, symbol_set_maker(nullptr)); });
  graph->iterate([&](const Symbol* k, SymbolSet* set) {
    set->iterate([&](const Symbol* y) {
      if (Maybe<SymbolSet*> s = t->lookup(y)) {
        (*s)->add(k);
      } else {
        t->add(y, symbol_set_maker(cons(k, List<const Symbol*>{nullptr})));
      }
    });
  });
  return t;
}

namespace {

struct Frame {
  const Symbol* name;
  List<const Symbol*> pending;
};

List<const Symbol*> successors(const DependencyGraph* graph, const Symbol* x) {
  Maybe<SymbolSet*> s = graph->lookup(x);
  return s ? (*s)->get() : nullptr;
}

// Only asked whether a vertex was seen; nothing walks it, so its order does not matter.
using Visited = std::unordered_set<const Symbol*>;

// The depth-first visit of x: marks a vertex when it is entered and calls done(vertex) when all its
// successors were visited, in the order of the recursive form.
template <class Done>
void visit(const DependencyGraph* graph, Visited& visited, const Symbol* x, Done done) {
  std::vector<Frame> stack;
  visited.insert(x);
  stack.push_back({x, successors(graph, x)});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (!f.pending) {
      const Symbol* finished = f.name;
      stack.pop_back();
      done(finished);
      continue;
    }
    const Symbol* y = f.pending->head;
    f.pending = f.pending->tail;
    if (!visited.insert(y).second) continue;
    stack.push_back({y, successors(graph, y)});
  }
}

}  // namespace

ComponentList strongly_connected_components(const DependencyGraph* graph) {
  if (!graph) return nullptr;
  List<const Symbol*> finished = nullptr;
  Visited visited0;
  graph->iterate([&](const Symbol* k, SymbolSet*) {
    if (!visited0.count(k)) visit(graph, visited0, k, [&](const Symbol* x) { finished = cons(x, finished); });
  });
  const DependencyGraph* transposed = transpose_graph(graph);
  Visited visited1;
  ComponentList components = nullptr;
  for (; finished; finished = finished->tail) {
    const Symbol* x = finished->head;
    if (visited1.count(x)) continue;
    SymbolSet* component = symbol_set_maker(nullptr);
    visit(transposed, visited1, x, [&](const Symbol* y) { component->add(y); });
    components = cons(component->get(), components);
  }
  return components;
}

}  // namespace ombrel
