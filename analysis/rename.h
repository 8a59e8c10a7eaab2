// Variable renaming: every binder gets a name of its own (name "_" serial) and every reference the name
// of the binder it resolves to. Changes the kinds of the tree in place; makes no node.
#pragma once
#include "nodes/node.h"

namespace ombrel {

// The binder records by name (the first made for each) and the serial counter of one renaming.
class VardefTable {
 public:
  Vardef* add(const Symbol* name);
  Maybe<Vardef*> lookup(const Symbol* name) const;
  Tree<const Symbol*, Vardef*> get() const { return tree_; }

 private:
  Tree<const Symbol*, Vardef*> tree_ = nullptr;
  Counter counter_{0};
};

// A fresh table, serials from 0.
void rename_tree(Node* root);
void rename_tree(Node* root, VardefTable& table);

}  // namespace ombrel
