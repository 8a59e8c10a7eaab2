// Checked accessors and structural equality of S-expressions.
#pragma once
#include <cstdint>

#include "core/sexp.h"

namespace ombrel {

// The payload of a symbol (or integer) S-expression; anything else ends the run with the message
// "sexp->symbol" (or "sexp->int") and the S-expression.
const Symbol* sexp_to_symbol(const Sexp* s);
std::int64_t sexp_to_int(const Sexp* s);

// Structural equality: symbols by identity, strings by their bytes, list and vector elements and
// record fields pairwise in the order written. Never fails.
bool sexp_eq(const Sexp* a, const Sexp* b);
// Same name symbol, then sexp_eq values.
bool field_eq(const Field* a, const Field* b);

}  // namespace ombrel
