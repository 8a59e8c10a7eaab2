// Type schemes and the type environment (the part the primitive rules use until type inference lands).
#pragma once
#include <cstdint>

#include "core/containers.h"
#include "types/type.h"

namespace ombrel {

// Name to scheme, newest binding first; entries are never changed.
using TypeEnv = Alist<const Symbol*, const TypeScheme*>;

// A copy of type with each generic variable replaced by a fresh one (made from the last generic to the
// first) and every predicate copied. A generic that is not a variable ends the run with
// "instantiate-type-scheme".
const Type* instantiate_type_scheme(TypeList gens, const Type* type);

// n new variables, ascending ids along the list.
TypeList n_tvars(std::int64_t n);

}  // namespace ombrel
