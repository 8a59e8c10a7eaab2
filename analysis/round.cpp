#include "analysis/round.h"

#include "analysis/graph.h"
#include "analysis/simpleopt.h"
#include "analysis/var_info.h"
#include "core/depth_guard.h"

namespace ombrel {

std::int64_t add_ref(Context& context, const Symbol* name) { return ++vars_get_var(context, name)->refs; }
std::int64_t add_set(Context& context, const Symbol* name) { return ++vars_get_var(context, name)->sets; }

namespace {

void count_calls(Context& context, Node* node, List<const Symbol*> path) {
  DepthGuard guard;
  const NodeT* t = node->t;
  if (t->is(NodeKind::Function)) {
    path = cons(t->name, path);
    context.functions = tree_insert(context.functions, symbol_index_lt, t->name, node);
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

void count_uses(Context& context, Node* node) {
  DepthGuard guard;
  if (node->is(NodeKind::Varref)) {
    add_ref(context, node->t->name);
  } else if (node->is(NodeKind::Varset)) {
    add_set(context, node->t->name);
  }
  for (Node* sub : each(node->subs)) count_uses(context, sub);
}

// What the inliner will work with, made fresh for every round.
struct InlinerState {
  Counter* counters[2];
  Alist<const Symbol*, std::int64_t> multipliers;
};

}  // namespace

void find_escaping_functions(Node*, Node*, Context&, List<const Symbol*>&) {}
Node* trim(Node* node, Context&) { return node; }
Node* inline_functions(Node* node, Context&) { return node; }

Node* do_one_round(Console& console, Node* node, Context& context) {
  context.var_info = nullptr;
  context.functions = nullptr;
  add_vars(node, context);
  add_var(sym::top, context);
  count_calls(context, node, nullptr);
  count_uses(context, node);

  List<const Symbol*> escaping = nullptr;
  Node* parent = make_node(node_literal(literal_int(0)), nullptr);
  find_escaping_functions(node, parent, context, escaping);
  for (const Symbol* name : each(escaping))
    if (!tree_member(context.functions, symbol_index_lt, name)) error1("find-escaping-funs: failed lookup", name);

  build_dependency_graph(node, context);
  Node* t1 = trim(node, context);
  Node* t2 = do_simple_optimizations(console, t1);
  InlinerState inliner{{make_counter(0), make_counter(0)}, nullptr};
  (void)inliner;
  Node* t3 = inline_functions(t2, context);
  return do_simple_optimizations(console, t3);
}

bool leaf_search(Node* node) {
  DepthGuard guard;
  for (Node* sub : each(node->subs))
    if (!leaf_search(sub)) return false;
  const bool call_free = !node->is(NodeKind::Call) || node->has_flag(nflag_recursive_call);
  if (call_free) node->set_flag(nflag_leaf);
  return call_free;
}

}  // namespace ombrel
