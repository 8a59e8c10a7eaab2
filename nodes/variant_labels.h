// The polymorphic-variant labels a program builds as written: read off the node tree before the
// optimiser, which may drop the only construction of a label that a case still names.
#pragma once
#include "nodes/node.h"

namespace ombrel {

// The label of every %vcon node in the tree, each once, in the order they are written. Reads only:
// makes no node and interns no symbol.
List<const Symbol*> built_variant_labels(const Node* tree);

}  // namespace ombrel
