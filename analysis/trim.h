// Trimming of one optimisation round: the recursive bindings that nothing reachable from `top` uses,
// through the context's dependency graph, leave their fix nodes.
#pragma once
#include "core/library.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

class Trimmer {
 public:
  // Reads the context's dependency graph, which must be the one built from the tree to trim.
  explicit Trimmer(Context& context);

  // Adds to the visited set every key of the graph reachable from `name`, `name` too when it is a key.
  void walk(const Symbol* name);
  // The node that takes `node`'s place: the node itself, or a new fix without the unvisited bindings.
  // Top-down; the subs of the returned node are replaced in place by their trimmed versions.
  Node* trim(Node* node);

  SymbolSet* visited() const { return visited_; }

 private:
  Context& context_;
  SymbolSet* visited_;
};

// The round's step: a fresh visited set, walk from `top`, trim the root.
Node* trim_unreachable(Node* root, Context& context);

}  // namespace ombrel
