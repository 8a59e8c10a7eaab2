// Trimming of one optimisation round: the recursive bindings that nothing reachable from `top` uses,
// through the context's dependency graph, leave their fix nodes. A binding whose init may have an
// effect stays, as if the code around its fix used it.
#pragma once
#include <unordered_map>
#include <vector>

#include "core/library.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

class Trimmer {
 public:
  // Reads the context's dependency graph, which must be the one built from the tree to trim.
  explicit Trimmer(Context& context);

  // Records every fix binding under `root` whose init may have an effect as used by the code that
  // holds its fix: `top`, or the binding whose init contains the fix. Call before `walk`.
  void keep_effectful(Node* root);
  // Adds to the visited set every key of the graph reachable from `name`, `name` too when it is a key.
  void walk(const Symbol* name);
  // The node that takes `node`'s place: the node itself, or a new fix without the unvisited bindings.
  // Top-down; the subs of the returned node are replaced in place by their trimmed versions.
  Node* trim(Node* node);

  SymbolSet* visited() const { return visited_; }

 private:
  Context& context_;
  SymbolSet* visited_;
  // Holder to the effectful bindings it keeps; only looked up, so its order never shows.
  std::unordered_map<const Symbol*, std::vector<const Symbol*>> kept_by_;

  void collect_effectful(Node* node, const Symbol* holder);
};

// Functions, literals and references run nothing when bound, nor a sequence or fix made only of them; any other
// init may.
bool init_may_have_effect(const Node* init);

// The round's step: a fresh visited set, the effectful bindings kept, walk from `top`, trim the root.
Node* trim_unreachable(Node* root, Context& context);

}  // namespace ombrel
