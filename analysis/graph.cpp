#include "analysis/graph.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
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

// The walk of build_dependency_graph, with the links of one of the two linked graphs (`Links`) or none.
enum class Links { none, holders, reads };

class Search {
 public:
  Search(DependencyGraph& graph, Links links) : graph_(graph), links_(links) {
    if (links_ == Links::reads) open_.push_back({sym::top, kNoFix, *graph_.lookup(sym::top)});
  }

  void run(Node* node, const Symbol* vertex, SymbolSet* set) {
    DepthGuard guard;
    const NodeT* t = node->t;
    switch (t->kind) {
      case NodeKind::Varref:
        set->add(t->name);
        if (links_ == Links::reads) link_read(t->name);
        return;
      case NodeKind::Varset:
        set->add(t->name);
        if (links_ == Links::reads) link_read(t->name);
        if (node->subs) run(node->subs->head, vertex, set);
        return;
      case NodeKind::Fix: {
        const std::size_t fix = fixes_.size();
        if (links_ == Links::reads) {
          for (const Symbol* name : each(t->names)) place(name) = {open_.size(), fix};
          fixes_.push_back(t->names);
        }
        NodeList sub = node->subs;
        for (const Symbol* name : each(t->names)) {
          SymbolSet* own = symbol_set_maker(nullptr);
          graph_.add(name, own);
          if (!sub) error("list index out of range");
          const std::size_t first = made_;
          if (links_ == Links::holders) ++made_;
          if (links_ == Links::reads) open_.push_back({name, fix, own});
          run(sub->head, name, own);
          if (links_ == Links::reads) open_.pop_back();
          if (links_ == Links::holders) {
            span_of_[name] = {first, made_};
            ended_.push_back(name);
            if (vertex != sym::top) held_by_[vertex].push_back(name);
          }
          sub = sub->tail;
        }
        if (!sub) error("list index out of range");
        run(sub->head, vertex, set);
        return;
      }
      default:
        for (Node* s : each(node->subs)) run(s, vertex, set);
    }
  }

  // Typing a vertex's init types every binding of the fixes in it, read or not, so what those bindings
  // mention must be typed before it: the holder gets an edge to each binding it does not reach yet.
  // Holders come in the order their inits ended, inner ones first, so a holder's search sees the edges
  // given inside its init. A path from the holder into its own span enters only through the holder,
  // since the names bound there are seen nowhere else: the search stays inside the span. The holder's
  // own code names no vertex of its span but its bindings, so a lone binding needs no search, and a
  // search ends once every binding is reached.
  void link_held_bindings() {
    for (const Symbol* holder : ended_) {
      auto held = held_by_.find(holder);
      if (held == held_by_.end()) continue;
      const std::vector<const Symbol*>& bindings = held->second;
      SymbolSet* set = *graph_.lookup(holder);
      if (bindings.size() == 1) {
        set->add(bindings.front());
        continue;
      }
      std::unordered_set<const Symbol*> wanted(bindings.begin(), bindings.end());
      std::size_t left = wanted.size();
      const std::size_t first = span_of_.at(holder).first, end = span_of_.at(holder).second;
      std::unordered_set<const Symbol*> reached{holder};
      std::vector<const Symbol*> pending{holder};
      auto reach = [&] {
        while (!pending.empty() && left > 0) {
          const Symbol* x = pending.back();
          pending.pop_back();
          (*graph_.lookup(x))->iterate([&](const Symbol* y) {
            auto where = span_of_.find(y);
            if (where == span_of_.end() || where->second.first <= first || where->second.first >= end) return;
            if (!reached.insert(y).second) return;
            pending.push_back(y);
            if (wanted.count(y)) --left;
          });
        }
        pending.clear();
      };
      reach();
      for (const Symbol* name : bindings) {
        if (left == 0) break;
        if (reached.count(name)) continue;
        set->add(name);
        reached.insert(name);
        --left;
        pending.push_back(name);
        reach();
      }
    }
  }

  // The names of every fix, in the order the walk met them (with Links::reads).
  const std::vector<List<const Symbol*>>& fixes() const { return fixes_; }

 private:
  static constexpr std::size_t kNoFix = SIZE_MAX;

  // Where a fix-bound name sits: the depth its group's inits are walked at, and which fix binds it.
  struct Place {
    std::size_t depth = 0;
    std::size_t fix = kNoFix;
  };
  // A vertex whose init is being walked, outermost (`top`) first.
  struct Open {
    const Symbol* name;
    std::size_t fix;
    SymbolSet* set;
  };

  Place& place(const Symbol* name) {
    const auto index = static_cast<std::size_t>(name->index);
    if (index >= places_.size()) places_.resize(std::max(index + 1, places_.size() * 2));
    return places_[index];
  }

  // The open vertex at the name's depth is the sibling whose init holds this read, when it is of the
  // name's fix; a read deeper than that sibling's own code is in a nested init, which the plain graph
  // leaves out. The holders around the read are bound while it is typed, and so is a fix read from its
  // body: those add nothing.
  void link_read(const Symbol* name) {
    const auto index = static_cast<std::size_t>(name->index);
    if (index >= places_.size()) return;
    const Place& p = places_[index];
    if (p.fix == kNoFix || p.depth + 1 >= open_.size()) return;
    const Open& sibling = open_[p.depth];
    if (sibling.fix == p.fix && sibling.name != name) sibling.set->add(name);
  }

  DependencyGraph& graph_;
  const Links links_;
  // Links::holders. Vertices are counted as they are made; a vertex's span is the range of those made
  // from it to the end of its init, itself first. Vertices in the order their inits ended, and the fix
  // bindings each one's own code holds; only looked up, so the maps' order never shows.
  std::size_t made_ = 0;
  std::unordered_map<const Symbol*, std::pair<std::size_t, std::size_t>> span_of_;
  std::vector<const Symbol*> ended_;
  std::unordered_map<const Symbol*, std::vector<const Symbol*>> held_by_;
  // Links::reads. A fix is known by its place in fixes_.
  std::vector<Place> places_;
  std::vector<Open> open_;
  std::vector<List<const Symbol*>> fixes_;
};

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

namespace {

// The graph of one walk with the given links, and the names of every fix when asked for them.
DependencyGraph* walk_graph(Node* root, Links links, std::vector<List<const Symbol*>>* fixes = nullptr) {
  DependencyGraph* graph = arena().make<DependencyGraph>();
  graph->add(sym::top, symbol_set_maker(nullptr));
  Search search(*graph, links);
  search.run(root, sym::top, *graph->lookup(sym::top));
  if (links == Links::holders) search.link_held_bindings();
  if (fixes) *fixes = search.fixes();
  return graph;
}

// Each listed name to the place of its component; a name's first place counts, as for typing.
std::unordered_map<const Symbol*, std::size_t> component_places(ComponentList components) {
  std::unordered_map<const Symbol*, std::size_t> place;
  std::size_t c = 0;
  for (List<const Symbol*> component : each(components)) {
    for (const Symbol* name : each(component)) place.emplace(name, c);
    ++c;
  }
  return place;
}

// Whether typing in the order of the components finds each fix-bound name bound wherever it is read or
// set. Binds a fix's names group by group in the components' order, as type inference does; names are
// unique, so a name once bound stays bound.
class BindingOrder {
 public:
  BindingOrder(const DependencyGraph& graph, ComponentList components)
      : graph_(graph), component_of_(component_places(components)) {}

  bool in_time(const Node* node) {
    DepthGuard guard;
    const NodeT* t = node->t;
    if ((t->is(NodeKind::Varref) || t->is(NodeKind::Varset)) && !bound_.count(t->name) && t->name != sym::top &&
        graph_.lookup(t->name))
      return false;
    if (!t->is(NodeKind::Fix)) {
      for (const Node* sub : each(node->subs))
        if (!in_time(sub)) return false;
      return true;
    }
    // Groups by component, the names no component lists last.
    struct Binding {
      std::size_t component;
      const Symbol* name;
      const Node* init;
    };
    std::vector<Binding> bindings;
    NodeList sub = node->subs;
    for (const Symbol* name : each(t->names)) {
      if (!sub) return true;
      auto where = component_of_.find(name);
      bindings.push_back({where == component_of_.end() ? SIZE_MAX : where->second, name, sub->head});
      sub = sub->tail;
    }
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const Binding& a, const Binding& b) { return a.component < b.component; });
    for (std::size_t k = 0; k < bindings.size();) {
      std::size_t end = k;
      while (end < bindings.size() && bindings[end].component == bindings[k].component) bound_.insert(bindings[end++].name);
      for (; k < end; ++k)
        if (!in_time(bindings[k].init)) return false;
    }
    return !sub || in_time(sub->head);
  }

 private:
  const DependencyGraph& graph_;
  std::unordered_map<const Symbol*, std::size_t> component_of_;
  std::unordered_set<const Symbol*> bound_;
};

}  // namespace

DependencyGraph* build_dependency_graph(Node* root, Context& context) {
  return context.dependency_graph = walk_graph(root, Links::none);
}

DependencyGraph* build_linked_graph(Node* root, Context& context) {
  return context.dependency_graph = walk_graph(root, Links::holders);
}

DependencyGraph* build_read_linked_graph(Node* root, Context& context) {
  return context.dependency_graph = walk_graph(root, Links::reads);
}

namespace {

// How many groups the components cut a fix's names into, for every fix.
std::vector<std::size_t> group_counts(ComponentList components, const std::vector<List<const Symbol*>>& fixes) {
  const auto component_of = component_places(components);
  std::vector<std::size_t> counts;
  std::unordered_set<std::size_t> seen;
  for (List<const Symbol*> names : fixes) {
    seen.clear();
    for (const Symbol* name : each(names)) {
      auto where = component_of.find(name);
      seen.insert(where == component_of.end() ? SIZE_MAX : where->second);
    }
    counts.push_back(seen.size());
  }
  return counts;
}

}  // namespace

DependencyGraph* build_typing_graph(Node* root, Context& context) {
  DependencyGraph* graph = build_dependency_graph(root, context);
  if (BindingOrder(*graph, strongly_connected_components(graph)).in_time(root)) return graph;
  // The holders' links reach everything the reads' links do, and more: where that more joins two
  // names of one fix in a component, they would be typed as one group, monomorphic in each other.
  std::vector<List<const Symbol*>> fixes;
  DependencyGraph* reads = walk_graph(root, Links::reads, &fixes);
  const ComponentList needed = strongly_connected_components(reads);
  DependencyGraph* holders = build_linked_graph(root, context);
  const ComponentList linked = strongly_connected_components(holders);
  if (BindingOrder(*holders, linked).in_time(root) && group_counts(linked, fixes) == group_counts(needed, fixes))
    return holders;
  context.dependency_graph = reads;
  return reads;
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

// Successors by vertex; vertices that are no key have none. The search's own copy, freed when it ends.
using Successors = std::unordered_map<const Symbol*, std::vector<const Symbol*>>;

// Only asked whether a vertex was seen; nothing walks it, so its order does not matter.
using Visited = std::unordered_set<const Symbol*>;

struct Frame {
  const Symbol* name;
  const std::vector<const Symbol*>* pending;
  std::size_t next;
};

// The depth-first visit of x: marks a vertex when it is entered and calls done(vertex) when all its
// successors were visited, in the order of the recursive form.
template <class Done>
void visit(const Successors& graph, Visited& visited, const Symbol* x, Done done) {
  static const std::vector<const Symbol*> none;
  auto successors = [&](const Symbol* v) {
    auto it = graph.find(v);
    return it == graph.end() ? &none : &it->second;
  };
  std::vector<Frame> stack;
  visited.insert(x);
  stack.push_back({x, successors(x), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.pending->size()) {
      const Symbol* finished = f.name;
      stack.pop_back();
      done(finished);
      continue;
    }
    const Symbol* y = (*f.pending)[f.next++];
    if (!visited.insert(y).second) continue;
    stack.push_back({y, successors(y), 0});
  }
}

}  // namespace

ComponentList strongly_connected_components(const DependencyGraph* graph) {
  if (!graph) return nullptr;
  // Each set in ascending symbol index, as the first search must take them; the second may take its
  // vertices in any order, since a component is a set.
  Successors forward, backward;
  graph->iterate([&](const Symbol* k, SymbolSet* set) {
    std::vector<const Symbol*>& out = forward[k];
    set->iterate([&](const Symbol* y) {
      out.push_back(y);
      backward[y].push_back(k);
    });
  });
  std::vector<const Symbol*> finished;
  Visited visited0;
  graph->iterate([&](const Symbol* k, SymbolSet*) {
    if (!visited0.count(k)) visit(forward, visited0, k, [&](const Symbol* x) { finished.push_back(x); });
  });
  Visited visited1;
  ComponentList components = nullptr;
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
    if (visited1.count(*it)) continue;
    SymbolSet* component = symbol_set_maker(nullptr);
    visit(backward, visited1, *it, [&](const Symbol* y) { component->add(y); });
    components = cons(component->get(), components);
  }
  return components;
}

}  // namespace ombrel
