// Stands in for the pattern-match compiler until it is built: a match past its `with`, or a
// pattern-clause definition, ends the run there.
#include "front/match.h"

#include <string>

#include "core/strings.h"
#include "state/globals.h"
#include "state/pass.h"

namespace ombrel {

Pair<List<const Symbol*>, const Sexp*> compile_pattern(Context&, const SexpExpander&, List<const Symbol*>,
                                                       SexpList) {
  missing_pass("match compiler");
}

const Symbol* new_match_var() {
  return intern(std::string("m") + std::string(int_to_string(globals().match_var_counter.inc())));
}

}  // namespace ombrel
