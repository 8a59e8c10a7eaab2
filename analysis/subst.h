// Substitution elimination: every subst node (from, to) goes, its body in its place, and the references
// and assignments it covers name the target instead; where the tree assigns from or the target, a let
// binds from to the target's value in its place.
#pragma once
#include "nodes/node.h"

namespace ombrel {

// (from, to), newest first.
using Renamings = List<Pair<const Symbol*, const Symbol*>>;

// The pairs whose from-name is not among names, in their order.
Renamings shadow(List<const Symbol*> names, Renamings renamings);
// The to-name of the newest pair for name; name itself when none has it.
const Symbol* lookup(const Symbol* name, Renamings renamings);

// A binder below a substitution that rebinds its target would capture the replaced references; such a
// binder is given a fresh name ("m1[1]") within its scope, so that every replaced name still denotes
// the binding it denoted at the substitution. Trees where no binder rebinds a target come out as if
// that case did not exist.
Node* subst_walk(Node* node, Renamings renamings);
Node* subst_elimination(Node* root);

}  // namespace ombrel
