/*
 * Runs the passes of a round in a fixed order, with the Context carrying results from one to the
 * next. Names are registered before anything is counted, because the counters go through
 * vars_get_var, which raises an error for a name without an entry. The dependency graph is built
 * just before trimming, which reads it.
 */
#include "analysis/round.h"

#include "analysis/escape.h"
#include "analysis/graph.h"
#include "analysis/inline.h"
#include "analysis/simpleopt.h"
#include "analysis/trim.h"
#include "analysis/var_info.h"
#include "core/depth_guard.h"

namespace ombrel {

std::int64_t add_ref(Context& context, const Symbol* name) { return ++vars_get_var(context, name)->refs; }
std::int64_t add_set(Context& context, const Symbol* name) { return ++vars_get_var(context, name)->sets; }

namespace {

// `path` holds the names of the enclosing functions, innermost first, so a call is recursive when
// its callee is on it. With g defined inside f, a call to f from g's body flags f and that call
// node, though g itself is not flagged.
void count_calls(Context& context, Node* node, List<const Symbol*> path) {
  DepthGuard guard;
  const NodeT* t = node->t;
  if (t->is(NodeKind::Function)) {
    path = cons(t->name, path);
    context.functions = tree_insert(context.functions, by_symbol_index, t->name, node);
    vars_set_flag_bang(context, t->name, vflag_function);
  } else if (t->is(NodeKind::Call) && node->subs && node->subs->head->is(NodeKind::Varref)) {
    const Symbol* name = node->subs->head->t->name;
    VarInfo* v = vars_get_var(context, name);
    if (member_eq_p(name, path)) {
      v->flags |= std::int64_t{1} << vflag_recursive;
      node->set_flag(nflag_recursive_call);
    }
    ++v->calls;
  }
  for (Node* sub : each(node->subs)) count_calls(context, sub, path);
}

// The callee of a call is a reference too, so a single `f(x)` leaves f with calls 1 and refs 1.
void count_uses(Context& context, Node* node) {
  DepthGuard guard;
  if (node->is(NodeKind::Varref)) {
    add_ref(context, node->t->name);
  } else if (node->is(NodeKind::Varset)) {
    add_set(context, node->t->name);
  }
  for (Node* sub : each(node->subs)) count_uses(context, sub);
}

}  // namespace

Node* do_one_round(Console& console, Node* node, Context& context) {
  // The inliner's budget is counted from the tree the round starts with.
  const std::int64_t places = count_node_places(node);
  context.var_info = nullptr;
  context.functions = nullptr;
  add_vars(node, context);
  // add_vars registers just the names that binders in the tree introduce, so `top` is added by
  // hand.
  add_var(sym::top, context);
  count_calls(context, node, nullptr);
  count_uses(context, node);

  escape_analysis(node, context);

  build_dependency_graph(node, context);
  Node* t1 = trim_unreachable(node, context);
  Node* t2 = do_simple_optimizations(console, t1);
  Node* t3 = inline_functions(t2, context, places);
  Node* t4 = do_simple_optimizations(console, t3);
  // The flags must cover the copies too: the passes after the rounds read them.
  flag_escapes_of_result(t4, context);
  return t4;
}

bool leaf_search(Node* node) {
  DepthGuard guard;
  for (Node* sub : each(node->subs))
    if (!leaf_search(sub)) return false;
  // A call flagged by count_calls as recursive does not spoil a leaf, so that flag must be set
  // before this runs. A plain call returns false up to the root, and siblings after it stay
  // unvisited and unmarked.
  const bool call_free = !node->is(NodeKind::Call) || node->has_flag(nflag_recursive_call);
  if (call_free) node->set_flag(nflag_leaf);
  return call_free;
}

}  // namespace ombrel
