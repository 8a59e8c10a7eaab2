/*
 * Gives every name bound in a tree a new definition and rewrites binders and references in place.
 * The walk keeps a stack of definitions for each old name, and a reference takes the new name on
 * top of its stack. Names with an empty stack are free and stay as they are, apart from functions
 * named lambda, which are named after their node. Each scope pushed must be popped before its node
 * is left, or later siblings would see it.
 */
#include "analysis/rename.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/depth_guard.h"

namespace ombrel {

// Draws a fresh number on every call, so two bindings of one name get separate definitions.
Vardef* VardefTable::add(const Symbol* name) {
  Vardef* v = make_vardef(name, counter_.inc());
  tree_ = tree_insert(tree_, by_symbol_index, name, v);
  return v;
}

Maybe<Vardef*> VardefTable::lookup(const Symbol* name) const { return tree_member(tree_, by_symbol_index, name); }

namespace {

// The scope list as one stack of records per name: the top is what the innermost-first search finds.
// A function's or fix's scope is pushed last name first, so the first of two equal names is on top; a
// let's records are pushed as they are made, so the later one is.
class Renamer {
 public:
  explicit Renamer(VardefTable& table) : table_(table) {}

  void rename(Node* node) {
    DepthGuard guard;
    const NodeT* t = node->t;
    switch (t->kind) {
      case NodeKind::Varref:
        if (Vardef* v = find(t->name)) node->t = node_varref(v->new_name);
        return;
      case NodeKind::Varset:
        if (Vardef* v = find(t->name)) node->t = node_varset(v->new_name);
        // Unlike a varref, an assignment has a value below it, so it goes on to the walk of the
        // subs.
        break;
      case NodeKind::Function: {
        std::vector<Vardef*> scope = add_all(t->names);
        const Symbol* name = t->name;
        // Looked up before the formals are pushed, so a formal of the same name cannot capture it.
        // A function bound by an enclosing fix thus takes the new name of its binding.
        if (Vardef* v = find(name)) {
          name = v->new_name;
        } else if (name == sym::lambda) {
          // A lambda node with id 42 becomes lambda_42.
          std::string text = "lambda_";
          text += int_to_string(node->id);
          name = intern(text);
        }
        node->t = node_function(name, new_names(scope));
        push_scope(scope);
        for (Node* sub : each(node->subs)) rename(sub);
        pop_scope(scope);
        return;
      }
      case NodeKind::Let: {
        FixParts parts = unpack_fix(node->subs);
        std::vector<Vardef*> scope;
        List<const Symbol*> names = t->names;
        for (Node* init : each(parts.inits)) {
          // Each init is renamed before its own name is pushed: it sees the earlier names of the
          // let but not itself. In a let of x to 1 and y to x, the second init refers to the new
          // x.
          rename(init);
          if (!names) error("list index out of range");
          Vardef* v = table_.add(names->head);
          names = names->tail;
          scope.push_back(v);
          stacks_[v->name].push_back(v);
        }
        node->t = node_let(new_names(scope));
        rename(parts.body);
        for (auto it = scope.rbegin(); it != scope.rend(); ++it) stacks_[(*it)->name].pop_back();
        return;
      }
      case NodeKind::Fix: {
        std::vector<Vardef*> scope = add_all(t->names);
        node->t = node_fix(new_names(scope));
        // Pushed before the subs, so the inits can refer to every name of the fix, their own
        // included.
        push_scope(scope);
        for (Node* sub : each(node->subs)) rename(sub);
        pop_scope(scope);
        return;
      }
      default:
        break;
    }
    for (Node* sub : each(node->subs)) rename(sub);
  }

 private:
  Vardef* find(const Symbol* name) {
    auto it = stacks_.find(name);
    // Popped stacks stay in the map, so an empty one also means unbound.
    return it == stacks_.end() || it->second.empty() ? nullptr : it->second.back();
  }
  std::vector<Vardef*> add_all(List<const Symbol*> names) {
    std::vector<Vardef*> scope;
    for (const Symbol* n : each(names)) scope.push_back(table_.add(n));
    return scope;
  }
  static List<const Symbol*> new_names(const std::vector<Vardef*>& scope) {
    ListBuilder<const Symbol*> b;
    for (Vardef* v : scope) b.push(v->new_name);
    return b.finish();
  }
  void push_scope(const std::vector<Vardef*>& scope) {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it) stacks_[(*it)->name].push_back(*it);
  }
  void pop_scope(const std::vector<Vardef*>& scope) {
    // Order does not matter here: each record takes one entry off its own name's stack.
    for (Vardef* v : scope) stacks_[v->name].pop_back();
  }

  VardefTable& table_;
  std::unordered_map<const Symbol*, std::vector<Vardef*>> stacks_;
};

}  // namespace

// The definitions remain in the caller's table after the walk.
void rename_tree(Node* root, VardefTable& table) {
  Renamer r(table);
  r.rename(root);
}

void rename_tree(Node* root) {
  // Numbering starts with a new table, which is dropped on return.
  VardefTable table;
  rename_tree(root, table);
}

}  // namespace ombrel
