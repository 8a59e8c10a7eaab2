// Written types to types: the field types of datatype alternatives, C-expression signatures and the
// element types of C buffer allocations, as the reader gives them.
#pragma once
#include "core/containers.h"
#include "core/sexp.h"
#include "types/type.h"

namespace ombrel {

// Gives each quoted name ('a) its variable. The caller owns it: one per datatype, so that all its field
// types share their variables; a fresh one per C-expression signature and per buffer allocation.
using TvarTable = AlistMap<const Symbol*, const Type*>;

// Parses left to right and depth first (arrow arguments before the result, record fields in written
// order, an open record's row variable last), which fixes the ids of the variables it makes. Base-type
// names give the run's single base-type objects; any other symbol a new predicate. Malformed input ends
// the run with "malformed type?", "bad arrow type", "malformed predicate" or "bad type".
const Type* parse_type_star(const Sexp* t, TvarTable& tvars);

}  // namespace ombrel
