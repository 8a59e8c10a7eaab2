// The column algorithm behind compile_pattern: one object per call, holding that call's context and
// expander. compile_match cuts the rules into groups by the kind of their first pattern and chains the
// groups through defaults; compile_group hands each group to the record, constructor, variable or
// literal case. Defaults are passed on as the same objects; the two default forms of the run's globals
// are recognised by identity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/list.h"
#include "core/sexp.h"
#include "state/context.h"
#include "transform/match.h"
#include "transform/pattern.h"

namespace ombrel {

using SymbolList = List<const Symbol*>;

class MatchCompiler {
 public:
  MatchCompiler(Context& context, const SexpExpander& expander) : context_(context), expander_(expander) {}

  const Sexp* compile_match(SymbolList vars, RuleList rules, const Sexp* default_);
  const Sexp* compile_group(SymbolList vars, RuleList rules, const Sexp* default_);

  const SexpExpander& expander() const { return expander_; }

  // The code of the match, when its rules on ncolumns match variables do not take every value or this
  // object wrote no else with the run's (%match-error #f). Otherwise the code without those elses: a
  // case's becomes the run's covered form, which the CPS conversion leaves out, and a literal chain's
  // goes with the test before it (see CoveredElses). Rule bodies are never touched.
  const Sexp* close_covered_elses(const Sexp* code, std::size_t ncolumns, RuleList rules);

 private:
  const Sexp* compile_record(SymbolList vars, RuleList rules, const Sexp* default_);
  const Sexp* compile_constructor(SymbolList vars, RuleList rules, const Sexp* default_);
  const Sexp* compile_variable(SymbolList vars, RuleList rules, const Sexp* default_);
  const Sexp* compile_literal(SymbolList vars, RuleList rules, const Sexp* default_);

  Context& context_;
  const SexpExpander& expander_;
  // Whether a case or a literal chain got the run's (%match-error #f) as its else.
  bool wrote_match_error_ = false;
};

// Whether some rule takes each value of the match variables; the patterns of a rule past the first
// ncolumns are not looked at. Never fails: a matrix it cannot read counts as not covering.
bool rules_cover_every_value(const Context& context, std::size_t ncolumns, RuleList rules);

// The kind symbol of the rule's first pattern: literal, variable, constructor or record. A rule without
// patterns ends the run with "empty pattern list?".
const Symbol* first_pattern_kind(const Rule* r);
bool compare_first_patterns(const Rule* a, const Rule* b);
// The same body, the patterns after the first; none ends the run with "remove-first-pat: empty pats?".
const Rule* remove_first_pat(const Rule* r);
bool first_literal_eq(const Rule* a, const Rule* b);

// e1 with the fallback e2: (%fatbar #f e1 e2), or the other one when either is the run's fail form.
const Sexp* fatbar(const Sexp* e1, const Sexp* e2);
// (let_subst (v m) body) for a variable pattern v other than `_`; `_` leaves body as it is.
const Sexp* subst(const Symbol* m, const Pattern* p, const Sexp* body);

// A list of n results of thunk, the first call's first.
template <class F>
auto nthunk(std::int64_t n, F thunk) {
  ListBuilder<decltype(thunk())> b;
  for (std::int64_t i = 0; i < n; ++i) b.push(thunk());
  return b.finish();
}

// A stack over one list, most recently pushed first; pop and top of an empty one end the run with
// "stack underflow".
class Stack {
 public:
  RuleList get() const { return items_; }
  std::int64_t stack_length() const { return static_cast<std::int64_t>(length(items_)); }
  const Rule* pop();
  RuleList push(const Rule* r) { return items_ = cons(r, items_); }
  const Rule* top() const;

 private:
  RuleList items_ = nullptr;
};
Stack* make_stack();

using Grouping = Alist<const Symbol*, Stack*>;
// The rules by key, each key's entry made when it is first met and put in front; a key's stack holds its
// rules, the latest on top.
Grouping collect(const Symbol* (*key_of)(const Rule*), RuleList rules);

}  // namespace ombrel
