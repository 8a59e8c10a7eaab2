// Escape analysis of one optimisation round: functions used as values rather than only called by name,
// and every variable free in such a function, get vflag_escapes. Reads the tree and the round's tables;
// writes nothing but that flag.
#pragma once
#include "core/library.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

// Flags every function that escapes at or below `node` and puts its name in front of `escaping`, once
// per escaping occurrence. A function node escapes unless it is an init of a fix; a varref of a function
// name escapes unless it is the operator of its call.
void find_escaping_functions(Node* node, Node* parent, Context& context, List<const Symbol*>& escaping);
// Flags `name` unless it is in `bound`.
void maybe_var_escapes(Context& context, const Symbol* name, List<const Symbol*> bound);
// Flags every varref or varset name at or below `node` that neither `bound` nor a binder on the way
// down binds.
void find_escaping_variables(Node* node, List<const Symbol*> bound, Context& context);

// The round's step: the placeholder parent of the root (it draws one node id), the escaping functions,
// then the variables of each; a listed name without a function-table entry ends the run.
void escape_analysis(Node* root, Context& context);

// On a finished round's tree: ORs in the vflag_escapes the analysis finds there, with function names
// taken from the tree's own function nodes, so that copies made by the inliner are covered. Makes no
// node and sets no other flag.
void flag_escapes_of_result(Node* root, Context& context);

}  // namespace ombrel
