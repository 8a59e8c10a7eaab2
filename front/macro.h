// Macros: clauses of a pattern and a template, the matcher of patterns against uses, the binding
// environments it yields and the expansion of templates under them.
//
// Patterns: a symbol is a variable; "<kw>" matches only the symbol kw; a name that starts with "<"
// without the closing ">" matches any symbol; "x ..." as the last two elements of a list pattern
// matches any number of elements against x; other atoms must be sexp_eq to the form. Binding
// environments are S-expressions: (var form) per symbol, ((skeleton) (rep ...)) per ellipsis.
#pragma once
#include <cstdint>

#include "core/console.h"
#include "core/list.h"
#include "core/sexp.h"

namespace ombrel {

bool matches_pattern_p(const Sexp* pattern, const Sexp* form);
bool matches_list_p(SexpList patterns, SexpList forms);

// The environment of a pattern against a form it matches, bindings in pattern order.
SexpList get_bindings(const Sexp* pattern, const Sexp* form);
// Which symbols an element holds, each wrapped in one list per ellipsis that repeats it.
SexpList get_ellipsis_nestings(const Sexp* element);
// Whether two skeleton items share a symbol at the same depth.
bool intersect_p(const Sexp* a, const Sexp* b);
// The repetitions of the first ellipsis binding that shares a symbol with `skeleton`; an empty list
// when none does.
const Sexp* ellipsis_sub_envs(SexpList skeleton, SexpList environment);
// a's elements in front of b; b is shared.
SexpList sexp_append(const Sexp* a, SexpList b);

const Sexp* expand_pattern(const Sexp* templ, SexpList environment);
SexpList expand_list(SexpList templates, SexpList environment);

struct MacroClause {
  const Sexp* pattern;
  const Sexp* templ;
};
using MacroClauseList = List<const MacroClause*>;

const MacroClause* macro_clause(const Sexp* pattern, const Sexp* templ);

// A use of a macro is expanded again after apply, and a macro whose expansion always holds another use
// would recurse until the stack is gone. Each use whose expansion is under way holds one of these: past
// kMaxExpansionDepth uses nested inside one another the run ends with "macro expansion too deep" and
// the innermost use's text. The count is per thread, like the run.
inline constexpr std::int64_t kMaxExpansionDepth = 100000;

class ExpansionDepth {
 public:
  explicit ExpansionDepth(const Sexp* use);
  ~ExpansionDepth();
  ExpansionDepth(const ExpansionDepth&) = delete;
  ExpansionDepth& operator=(const ExpansionDepth&) = delete;

  static std::int64_t current();
};

struct Macro {
  const Symbol* name;
  MacroClauseList clauses;

  // The expansion of `use` (the whole call, head included) by the first clause whose pattern matches
  // it; the result is not expanded further. No match ends the run.
  const Sexp* apply(const Sexp* use) const;

  // apply, then `expand` on the result, counted by ExpansionDepth: the way a transformer re-expands.
  template <class Expand>
  const Sexp* apply_and_expand(const Sexp* use, Expand&& expand) const {
    ExpansionDepth nested(use);
    return expand(apply(use));
  }

  // Writes the definition: "(macro <name>", then per clause a tab, pattern and template pretty-printed.
  void unread_macro(Console& console) const;
};

const Macro* make_macro(const Symbol* name, MacroClauseList clauses);

}  // namespace ombrel
