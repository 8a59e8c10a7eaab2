// The pattern-match compiler: turns match rules (patterns, "->", body, for each rule) into one
// S-expression of variant cases, literal tests and bindings joined by fallback forms, which the caller
// expands again. Called by the form transformer for `match` forms and pattern-clause definitions.
#pragma once
#include <functional>

#include "core/library.h"
#include "core/sexp.h"
#include "state/context.h"

namespace ombrel {

// The caller's expander: each rule body goes through it while the rules are parsed.
using SexpExpander = std::function<const Sexp*(const Sexp*)>;

// With no match variables given, makes fresh ones, one per pattern of the first rule. Returns the match
// variables the code tests (the caller's or the fresh ones) and the code.
Pair<List<const Symbol*>, const Sexp*> compile_pattern(Context& context, const SexpExpander& expander,
                                                       List<const Symbol*> vars, SexpList items);

// "m" and the next value of the run's match-variable counter, interned.
const Symbol* new_match_var();

}  // namespace ombrel
