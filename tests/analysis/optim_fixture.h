// Trees in the state an optimisation round hands its later steps: usage counted and flagged as the
// round counts, and small readers of the variable table.
#pragma once
#include <string>

#include "analysis/graph.h"
#include "analysis/var_info.h"
#include "core/depth_guard.h"
#include "state/context.h"
#include "tests/support/node_run.h"

namespace ombrel::test {

struct OptimRun {
  NodeRun run;
  Context context;
};

namespace detail {
inline void count_calls(Context& c, Node* node, List<const Symbol*> path) {
  const NodeT* t = node->t;
  if (t->is(NodeKind::Function)) {
    path = cons(t->name, path);
    c.functions = tree_insert(c.functions, by_symbol_index, t->name, node);
    vars_set_flag_bang(c, t->name, vflag_function);
  } else if (t->is(NodeKind::Call) && node->subs && node->subs->head->is(NodeKind::Varref)) {
    const Symbol* name = node->subs->head->t->name;
    VarInfo* v = vars_get_var(c, name);
    if (member_eq_p(name, path)) {
      v->flags |= std::int64_t{1} << vflag_recursive;
      node->set_flag(nflag_recursive_call);
    }
    ++v->calls;
  }
  for (Node* sub : each(node->subs)) count_calls(c, sub, path);
}
inline void count_uses(Context& c, Node* node) {
  if (node->is(NodeKind::Varref)) ++vars_get_var(c, node->t->name)->refs;
  if (node->is(NodeKind::Varset)) ++vars_get_var(c, node->t->name)->sets;
  for (Node* sub : each(node->subs)) count_uses(c, sub);
}
}  // namespace detail

// The table and the function table from nothing, as a round's start leaves them.
inline void count_usage(Node* root, Context& c) {
  c.var_info = nullptr;
  c.functions = nullptr;
  add_vars(root, c);
  add_var(sym::top, c);
  detail::count_calls(c, root, nullptr);
  detail::count_uses(c, root);
}

// The converted tree of `text` with its usage counted and its dependency graph built.
inline Node* counted(std::string_view text, Context& c) {
  Node* tree = convert(text);
  count_usage(tree, c);
  build_dependency_graph(tree, c);
  return tree;
}

inline bool has_vflag(Context& c, std::string_view name, int bit) {
  return (vars_get_var(c, intern(name))->flags & (std::int64_t{1} << bit)) != 0;
}

inline std::string names_of(List<const Symbol*> l) {
  std::string out;
  for (const Symbol* s : each(l)) {
    if (!out.empty()) out += " ";
    out += s->name;
  }
  return out;
}

// The names that carry the flag, in the table's order.
inline std::string names_with(const Context& c, int bit) {
  std::string out;
  if (!c.var_info) return out;
  c.var_info->iterate([&](const Symbol* name, VarInfo* v) {
    if (!(v->flags & (std::int64_t{1} << bit))) return;
    if (!out.empty()) out += " ";
    out += name->name;
  });
  return out;
}

}  // namespace ombrel::test
