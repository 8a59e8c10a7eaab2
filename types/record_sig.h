// The signature of a record type: the sorted labels of its present fields, with `...` for an open row.
// The back end tells record types apart by these lists.
#pragma once
#include "core/console.h"
#include "core/list.h"
#include "types/type.h"

namespace ombrel {

// t must be substituted: the type is read as it stands, without following union-find links. A type
// that is neither a one-argument rproduct nor a two-argument moo writes "unable to get record sig: " and
// its text to the console, then ends the run with "bad record sig" and the type.
List<const Symbol*> get_record_sig(Console& console, const Type* t);

}  // namespace ombrel
