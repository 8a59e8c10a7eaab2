/*
 * Drops unused fix bindings in three steps that share the Trimmer's state. Bindings with possible
 * effects are first filed under the code that holds them, then a search from `top` follows both
 * graph edges and those records, and finally the tree is rebuilt without the names the search
 * missed. The order matters: a record made after the search would keep nothing.
 */
#include "analysis/trim.h"

#include <vector>

#include "analysis/graph.h"
#include "core/depth_guard.h"

namespace ombrel {

Trimmer::Trimmer(Context& context) : context_(context), visited_(symbol_set_maker(nullptr)) {}

bool init_may_have_effect(const Node* init) {
  DepthGuard guard;
  switch (init->t->kind) {
    case NodeKind::Function:
    case NodeKind::Literal:
    case NodeKind::Varref:
      return false;
    case NodeKind::Sequence:
    case NodeKind::Fix:
      // Made only of such parts: nothing runs.
      for (const Node* sub : each(init->subs))
        if (init_may_have_effect(sub)) return true;
      return false;
    default:
      return true;
  }
}

// Names and subs advance in step, and the sub left after the last name is the body. An init is
// scanned with its own name as holder, the body with the outer one. If function f contains a fix
// binding b to a call, b is filed under f, so that record keeps b only when f is reached.
void Trimmer::collect_effectful(Node* node, const Symbol* holder) {
  DepthGuard guard;
  if (node->is(NodeKind::Fix)) {
    NodeList sub = node->subs;
    for (const Symbol* x : each(node->t->names)) {
      if (!sub) error("list index out of range");
      if (init_may_have_effect(sub->head)) kept_by_[holder].push_back(x);
      collect_effectful(sub->head, x);
      sub = sub->tail;
    }
    if (!sub) error("list index out of range");
    collect_effectful(sub->head, holder);
    return;
  }
  for (Node* sub : each(node->subs)) collect_effectful(sub, holder);
}

void Trimmer::keep_effectful(Node* root) { collect_effectful(root, sym::top); }

// Reachability is a set, so the order of the search does not show; a stack of its own keeps long
// chains of definitions off the call stack.
void Trimmer::walk(const Symbol* name) {
  const DependencyGraph* graph = context_.dependency_graph;
  std::vector<const Symbol*> pending{name};
  while (!pending.empty()) {
    const Symbol* x = pending.back();
    pending.pop_back();
    // A name can be pushed by several users before its first visit, so it is tested again when
    // popped; this also ends cycles.
    if (visited_->in(x)) continue;
    Maybe<SymbolSet*> deps = graph->lookup(x);
    // A name that is no key of the graph is skipped without being marked visited.
    if (!deps) continue;
    visited_->add(x);
    List<const Symbol*> ys = (*deps)->get();
    std::vector<const Symbol*> next;
    for (const Symbol* y : each(ys))
      if (!visited_->in(y)) next.push_back(y);
    auto kept = kept_by_.find(x);
    if (kept != kept_by_.end())
      for (const Symbol* y : kept->second)
        if (!visited_->in(y)) next.push_back(y);
    // Pushed in reverse so that the first dependency is popped first.
    for (auto it = next.rbegin(); it != next.rend(); ++it) pending.push_back(*it);
  }
}

Node* Trimmer::trim(Node* node) {
  DepthGuard guard;
  Node* result = node;
  if (node->is(NodeKind::Fix)) {
    std::vector<bool> kept;
    bool dropped = false;
    for (const Symbol* x : each(node->t->names)) {
      kept.push_back(visited_->in(x));
      if (!kept.back()) dropped = true;
    }
    // When nothing is dropped the node itself is kept, and no new fix is made.
    if (dropped) {
      ListBuilder<const Symbol*> names;
      ListBuilder<Node*> inits;
      NodeList sub = node->subs;
      std::size_t p = 0;
      for (const Symbol* x : each(node->t->names)) {
        if (!sub) error("list index out of range");
        if (kept[p]) {
          names.push(x);
          inits.push(sub->head);
        }
        sub = sub->tail;
        ++p;
      }
      if (!sub) error("list index out of range");
      // With every binding gone this is a fix with no names and just a body, which the simple
      // rewrites that follow in the round replace by that body.
      result = node_fix(names.finish(), inits.finish(), sub->head);
    }
  }
  // Descends after the bindings are dropped, so no work is spent inside discarded inits.
  result->subs = map_subs([this](Node* sub) { return trim(sub); }, result->subs);
  return result;
}

Node* trim_unreachable(Node* root, Context& context) {
  Trimmer trimmer(context);
  trimmer.keep_effectful(root);
  trimmer.walk(sym::top);
  return trimmer.trim(root);
}

}  // namespace ombrel
