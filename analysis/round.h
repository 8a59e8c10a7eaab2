// One optimisation round: usage counting from nothing, recursion flags, escape analysis, the dependency
// graph, trimming, the simple rewrites, inlining and the simple rewrites again. Also the call-free
// subtree marking that follows the second round.
#pragma once
#include "core/console.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

// The root of the optimised tree; refills the context's var_info and functions, rebuilds its graph.
Node* do_one_round(Console& console, Node* node, Context& context);

std::int64_t add_ref(Context& context, const Symbol* name);
std::int64_t add_set(Context& context, const Symbol* name);

// Marks call-free nodes with nflag_leaf; stops at the first sub that makes a call.
bool leaf_search(Node* node);

}  // namespace ombrel
