// The simple rewrites: eight local rules over fix, let, conditional and sequence nodes, applied top-down
// in passes until a pass fires none; each pass prints "simpleopt: " and its count of firings.
#pragma once
#include "core/console.h"
#include "nodes/node.h"

namespace ombrel {

// One pass over the subtree; counts into the run's rewrite counter.
Node* simpleopt(Node* node);
// The tree after the last pass; the root may be another node.
Node* do_simple_optimizations(Console& console, Node* node);

}  // namespace ombrel
