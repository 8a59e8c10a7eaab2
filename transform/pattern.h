// Patterns of match rules and pattern-clause definitions, and the parser that turns the flat item list
// (patterns, "->", body, for each rule) into rules. Patterns print as a datatype of four alternatives,
// fieldpairs as a one-alternative datatype, rules as described beside their printer.
#pragma once
#include <cstdint>
#include <vector>

#include "core/list.h"
#include "core/print.h"
#include "core/sexp.h"
#include "transform/match.h"

namespace ombrel {

enum class PatternKind : std::uint8_t {
  Literal = 0,      // the S-expression a value must equal
  Variable = 1,     // binds the value (`_` binds nothing)
  Constructor = 2,  // datatype symbol, alternative symbol, one subpattern per field
  Record = 3,       // fieldpairs in written order
};

struct Pattern;
struct FieldPair;
using PatternList = List<const Pattern*>;
using FieldPairList = List<const FieldPair*>;

struct Pattern {
  PatternKind kind = PatternKind::Literal;
  const Sexp* literal = nullptr;     // Literal
  const Symbol* sym = nullptr;       // Variable: the name; Constructor: the datatype (`nil` for :alt)
  const Symbol* alt = nullptr;       // Constructor
  PatternList subs = nullptr;        // Constructor
  FieldPairList fields = nullptr;    // Record
};

struct FieldPair {
  const Symbol* label;
  const Pattern* pattern;
};

// One rule: a pattern per remaining match variable (the first belongs to the column being compiled) and
// the body, already through the expander.
struct Rule {
  PatternList patterns;
  const Sexp* body;
};
using RuleList = List<const Rule*>;

const Pattern* pattern_literal(const Sexp* s);
const Pattern* pattern_variable(const Symbol* name);
const Pattern* pattern_constructor(const Symbol* datatype, const Symbol* alt, PatternList subs);
const Pattern* pattern_record(FieldPairList fields);
const FieldPair* fieldpair_t(const Symbol* label, const Pattern* pattern);
const Rule* make_rule(PatternList patterns, const Sexp* body);

// {u0 literal}, {u1 name}, {u2 datatype alt (subs)}, {u3 (fieldpairs)}; a fieldpair {u0 label pattern}.
void dump(Printer& p, const Pattern* x, int depth);
void dump(Printer& p, const FieldPair* x, int depth);
// A rule prints like a one-alternative datatype, as a fieldpair does, with its fields in the order
// they are listed: {u0 (pattern ...) body}.
void dump(Printer& p, const Rule* x, int depth);

// False for a record-literal field named `...`, which a record pattern drops.
bool notdotdotdot(const Field* f);
const Pattern* kind(const Sexp* s);
const FieldPair* parse_fieldpair(const Field* f);
// The split of a match's flat items into rules, on items as written: a "->" with an item after it ends
// the rule, that item its body. on_pattern(item) for each item before it, in order, then on_body(body);
// items after the last body reach on_pattern and no on_body, and are returned. Expands nothing and builds
// nothing itself.
template <class OnPattern, class OnBody>
SexpList split_rules(SexpList items, OnPattern&& on_pattern, OnBody&& on_body) {
  SexpList rest = items;
  for (SexpList l = items; l; l = l->tail) {
    if (l->head->is_symbol(sym::to) && l->tail) {
      l = l->tail;
      on_body(l->head);
      rest = l->tail;
    } else {
      on_pattern(l->head);
    }
  }
  return rest;
}

// A match or a clause definition whose items end with some that no "->" and body follow would drop them
// silently: the form is refused, the report showing them as written ("match: items after the last
// rule:", for `form` "match").
void refuse_items_after_last_rule(std::string_view form, SexpList items);

// Each body goes through the expander as soon as its "->" is reached. Patterns not followed by "->" and
// a body are dropped.
RuleList parse_rules(const SexpExpander& expander, SexpList items);

// Accessors; a pattern of the wrong alternative ends the run with the one-argument error.
inline const Symbol* fieldpair_to_label(const FieldPair* f) { return f->label; }
inline const Pattern* fieldpair_to_pattern(const FieldPair* f) { return f->pattern; }
FieldPairList pattern_to_fieldpairs(const Pattern* p);
const Sexp* pattern_to_literal(const Pattern* p);
const Symbol* pattern_to_dt(const Pattern* p);
const Symbol* pattern_to_alt(const Pattern* p);
PatternList pattern_to_subs(const Pattern* p);
const Symbol* rule_to_constructor_dt(const Rule* r);
const Symbol* rule_to_constructor_alt(const Rule* r);

// Appends the names that the pattern's variables bind, at any depth, to out (`_` binds none).
void pattern_variables(const Pattern* p, std::vector<const Symbol*>& out);

}  // namespace ombrel
