// Resolution of a type into a plain tree: every union-find link followed, every predicate copied, and a
// class that contains itself written as (moo v T), v standing for the whole type. Used wherever a type
// leaves the unifier: the node listing, the type-error report, generalisation and the end of typing.
#pragma once
#include "types/type.h"

namespace ombrel {

// The resolved form of t. Joins no classes; it compresses paths, and makes a new variable for each class
// met again while its own arguments are being resolved (one per class per resolution, reused by every
// later meeting in the same resolution). Representative variables and `moo` objects come back shared.
const Type* apply_subst(const Type* t);

}  // namespace ombrel
