// Whether the rules of one match take every value of its subjects, judged on the rule matrix: a row per
// rule, a column per match variable. Only the first column is ever split, as the column algorithm does:
// a complete constructor column into one sub-matrix per alternative (each row that names it, with its
// fields, and each wildcard row, with wildcard fields), a record column into its fields, and any other
// column into the rows whose first pattern is a variable. Rule order plays no part: a value is covered
// when some row takes it. Whatever the rows do not show to be covered counts as uncovered, so a doubtful
// matrix (one that the type check or the column algorithm would refuse) only keeps the old report.
#include <unordered_map>
#include <vector>

#include "core/depth_guard.h"
#include "front/datatype.h"
#include "front/match_compiler.h"
#include "front/pattern.h"

namespace ombrel {

namespace {

bool wild(const Pattern* p) { return p->kind == PatternKind::Variable; }

PatternList onto(const std::vector<const Pattern*>& front, PatternList rest) {
  for (auto it = front.rbegin(); it != front.rend(); ++it) rest = cons(*it, rest);
  return rest;
}

using Rows = std::vector<PatternList>;

class Coverage {
 public:
  Coverage(const Context& context) : context_(context), wildcard_(pattern_variable(sym::underscore)) {}

  bool covers(const Rows& rows, std::size_t ncolumns) {
    DepthGuard guard;
    if (rows.empty()) return false;
    if (ncolumns == 0) return true;
    for (PatternList row : rows) {
      std::size_t n = 0;
      for (PatternList l = row; l && n < ncolumns && wild(l->head); l = l->tail) ++n;
      if (n == ncolumns) return true;
    }
    const Pattern* head = nullptr;
    for (PatternList row : rows) {
      // A rule short of patterns is refused by the column algorithm before this is asked.
      if (!row) return false;
      if (!wild(row->head) && !head) head = row->head;
      if (head && !wild(row->head) && row->head->kind != head->kind) return false;
    }
    if (!head) return covers(defaults(rows), ncolumns - 1);
    switch (head->kind) {
      case PatternKind::Record:
        return covers_record(rows, ncolumns);
      case PatternKind::Constructor:
        return covers_constructor(rows, ncolumns, head->sym);
      case PatternKind::Literal:
      case PatternKind::Variable:
        break;
    }
    // No literal column lists every value.
    return covers(defaults(rows), ncolumns - 1);
  }

 private:
  // The rows whose first pattern is a variable, without it.
  static Rows defaults(const Rows& rows) {
    Rows out;
    for (PatternList row : rows)
      if (wild(row->head)) out.push_back(row->tail);
    return out;
  }

  // A record pattern takes every value of its type; a label that a pattern leaves out is a wildcard.
  bool covers_record(const Rows& rows, std::size_t ncolumns) {
    std::vector<const Symbol*> labels;
    std::unordered_map<const Symbol*, std::size_t> position;
    for (PatternList row : rows) {
      if (wild(row->head)) continue;
      for (const FieldPair* f : each(row->head->fields))
        if (position.emplace(f->label, labels.size()).second) labels.push_back(f->label);
    }
    Rows out;
    std::vector<const Pattern*> fields;
    for (PatternList row : rows) {
      fields.assign(labels.size(), wildcard_);
      if (!wild(row->head)) {
        // The first of a label written twice, as the record group's binding takes it.
        std::vector<bool> seen(labels.size(), false);
        for (const FieldPair* f : each(row->head->fields)) {
          const std::size_t i = position.at(f->label);
          if (!seen[i]) fields[i] = f->pattern;
          seen[i] = true;
        }
      }
      out.push_back(onto(fields, row->tail));
    }
    return covers(out, ncolumns - 1 + labels.size());
  }

  bool covers_constructor(const Rows& rows, std::size_t ncolumns, const Symbol* dt_name) {
    Maybe<const Datatype*> found = alist_lookup(context_.datatypes, dt_name);
    // Polymorphic variants and undeclared names have no list of every alternative.
    if (!found) return covers(defaults(rows), ncolumns - 1);
    const Datatype* dt = *found;
    std::unordered_map<const Symbol*, std::int64_t> arity;
    dt->iterate([&](const Symbol* name, const Alt* alt) { arity.emplace(name, alt->arity); });
    // The column's alternatives in order of first mention, and the rows of each.
    std::vector<const Symbol*> alts;
    std::unordered_map<const Symbol*, Rows> by_alt;
    Rows wild_rows;
    for (PatternList row : rows) {
      const Pattern* p = row->head;
      if (wild(p)) {
        wild_rows.push_back(row->tail);
        continue;
      }
      if (p->sym != dt_name) return false;
      auto a = arity.find(p->alt);
      if (a == arity.end() || static_cast<std::int64_t>(length(p->subs)) != a->second) return false;
      auto [entry, added] = by_alt.try_emplace(p->alt);
      if (added) alts.push_back(p->alt);
      std::vector<const Pattern*> subs;
      for (const Pattern* s : each(p->subs)) subs.push_back(s);
      entry->second.push_back(onto(subs, row->tail));
    }
    if (static_cast<std::int64_t>(alts.size()) != dt->get_nalts() || alts.size() != arity.size())
      return covers(wild_rows, ncolumns - 1);
    for (const Symbol* alt : alts) {
      const std::size_t n = static_cast<std::size_t>(arity.at(alt));
      Rows sub = std::move(by_alt.at(alt));
      const std::vector<const Pattern*> wildcards(n, wildcard_);
      for (PatternList rest : wild_rows) sub.push_back(onto(wildcards, rest));
      if (!covers(sub, ncolumns - 1 + n)) return false;
    }
    return true;
  }

  const Context& context_;
  const Pattern* wildcard_;
};

}  // namespace

bool rules_cover_every_value(const Context& context, std::size_t ncolumns, RuleList rules) {
  Rows rows;
  for (const Rule* r : each(rules)) rows.push_back(r->patterns);
  return Coverage(context).covers(rows, ncolumns);
}

}  // namespace ombrel
