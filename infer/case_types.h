// Typing of variant cases: polymorphic-variant cases (datatype `nil`), whose value must be a sum over
// the row that the alternatives make, closed when the else is a match failure; and datatype cases, whose
// value must be an instance of the declared datatype. Both make the bodies (and a used else) agree on
// one fresh result variable, the case's type.
#pragma once
#include "infer/prim_types.h"

namespace ombrel {

// A `%match-error` application, by kind and name alone: the else of a case that handles only its
// listed alternatives.
bool match_error_app_p(const Node* node);

// The case rule of the type checker's dispatch. Writes the type fields of the sub-nodes it types; the
// case node's own field is left to the caller. Fails with "malformed pvcase", "negative arity in case",
// "no such datatype", "list index out of range", or a type error at the node the rule names.
const Type* type_of_nvcase(const TypingRules& rules, Node* node, TypeEnv tenv);

}  // namespace ombrel
