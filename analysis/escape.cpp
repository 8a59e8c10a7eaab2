/*
 * Marks escaping functions and their free variables in two steps that communicate through a list
 * of names. FunctionWalk flags each function used as a value and lists its name; variables_walk
 * then goes through each listed function with nothing bound at the start, so the names it flags
 * are those the function takes from outside. The two entry points differ in where functions come
 * from: escape_analysis relies on the variable flags and the context's function table,
 * flag_escapes_of_result on a table it first collects from the tree.
 */
#include "analysis/escape.h"

#include <unordered_set>
#include <vector>

#include "analysis/scoped_names.h"
#include "analysis/var_info.h"
#include "core/depth_guard.h"

namespace ombrel {

namespace {

// Step 1, parameterised by what counts as a function name.
template <class IsFunction>
struct FunctionWalk {
  Context& context;
  List<const Symbol*>& escaping;
  IsFunction is_function;

  void escapes(const Symbol* name) {
    vars_set_flag_bang(context, name, vflag_escapes);
    escaping = cons(name, escaping);
  }

  // A fix's value is its body, so only its inits are definitions that do not escape by being there.
  void walk(Node* node, const Node* parent, bool fix_init) {
    DepthGuard guard;
    const NodeT* t = node->t;
    if (t->is(NodeKind::Function)) {
      if (!fix_init) escapes(t->name);
    } else if (t->is(NodeKind::Varref)) {
      if (is_function(t->name)) {
        // Compares the node, not the name: where f is called with f as its argument, the operator
        // is no escape but the argument is.
        const bool called = parent && parent->is(NodeKind::Call) && parent->subs && parent->subs->head == node;
        if (!called) escapes(t->name);
      }
    }
    const bool fix = t->is(NodeKind::Fix);
    // The last sub of a fix is its body and has no tail. With two inits the three subs get true,
    // true and false, so a function standing as the body escapes.
    for (NodeList s = node->subs; s; s = s->tail) walk(s->head, node, fix && s->tail);
  }
};

// Deduces the type of the predicate, since a lambda's type cannot be written out.
template <class IsFunction>
FunctionWalk<IsFunction> function_walk(Context& context, List<const Symbol*>& escaping, IsFunction f) {
  return {context, escaping, f};
}

void variables_walk(Node* node, ScopedNames& bound, Context& context) {
  DepthGuard guard;
  const NodeT* t = node->t;
  List<const Symbol*> binders = nullptr;
  switch (t->kind) {
    case NodeKind::Function:
    case NodeKind::Let:
    case NodeKind::Fix:
      binders = t->names;
      break;
    case NodeKind::Varref:
    case NodeKind::Varset:
      if (!bound.in(t->name)) vars_set_flag_bang(context, t->name, vflag_escapes);
      break;
    default:
      break;
  }
  // The names hold for all subs, so a fix's inits see their whole group. The pop takes the same
  // list, which keeps the names from siblings walked later.
  bound.push(binders);
  for (Node* sub : each(node->subs)) variables_walk(sub, bound, context);
  bound.pop(binders);
}

// Function nodes by their name's symbol index, the first in preorder for each name.
using FunctionsByIndex = std::vector<Node*>;

void collect_functions(Node* node, FunctionsByIndex& functions) {
  DepthGuard guard;
  if (node->is(NodeKind::Function)) {
    const auto i = static_cast<std::size_t>(node->t->name->index);
    // Index 7 in an empty table makes 8 slots, the other seven null.
    if (i >= functions.size()) functions.resize(i + 1, nullptr);
    if (!functions[i]) functions[i] = node;
  }
  for (Node* sub : each(node->subs)) collect_functions(sub, functions);
}

Node* function_named(const FunctionsByIndex& functions, const Symbol* name) {
  const auto i = static_cast<std::size_t>(name->index);
  return i < functions.size() ? functions[i] : nullptr;
}

}  // namespace

void find_escaping_functions(Node* node, Node* parent, Context& context, List<const Symbol*>& escaping) {
  auto is_function = [&context](const Symbol* name) {
    // vflag_function is a bit position, so it is shifted into a mask before the test.
    return (vars_get_var(context, name)->flags & (std::int64_t{1} << vflag_function)) != 0;
  };
  function_walk(context, escaping, is_function).walk(node, parent, false);
}

void maybe_var_escapes(Context& context, const Symbol* name, List<const Symbol*> bound) {
  if (!member_eq_p(name, bound)) vars_set_flag_bang(context, name, vflag_escapes);
}

void find_escaping_variables(Node* node, List<const Symbol*> bound, Context& context) {
  ScopedNames names(bound);
  variables_walk(node, names, context);
}

void escape_analysis(Node* root, Context& context) {
  List<const Symbol*> escaping = nullptr;
  // A literal is no call, so a root that is itself a function name counts as escaping.
  Node* parent = make_node(node_literal(literal_int(0)), nullptr);
  find_escaping_functions(root, parent, context, escaping);
  // A function listed again gives the same flags; it is walked once.
  std::unordered_set<const Node*> walked;
  for (const Symbol* name : each(escaping)) {
    Maybe<Node*> f = tree_member(context.functions, by_symbol_index, name);
    if (!f) error1("find-escaping-funs: failed lookup", name);
    if (walked.insert(*f).second) find_escaping_variables(*f, nullptr, context);
  }
}

void flag_escapes_of_result(Node* root, Context& context) {
  FunctionsByIndex functions;
  collect_functions(root, functions);
  List<const Symbol*> escaping = nullptr;
  auto is_function = [&functions](const Symbol* name) { return function_named(functions, name) != nullptr; };
  function_walk(context, escaping, is_function).walk(root, nullptr, false);
  std::unordered_set<const Node*> walked;
  for (const Symbol* name : each(escaping)) {
    // Never null: a listed name belongs to a function node collected above or has passed
    // is_function, which asks the same table.
    Node* f = function_named(functions, name);
    if (walked.insert(f).second) find_escaping_variables(f, nullptr, context);
  }
}

}  // namespace ombrel
