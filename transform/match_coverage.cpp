// Whether the rules of one match take every value of its subjects, judged on the rule matrix: a row per
// rule, a column per match variable. One column is split at a time: a complete constructor column into
// one sub-matrix per alternative (each row that names it, with its fields, and each wildcard row, with
// wildcard fields), a record column into its fields, and any other column into the rows that have a
// wildcard there. Neither rule order nor column order plays a part: a value is covered when some row
// takes it, so the column with the fewest wildcards is split first, which keeps the copies of wildcard
// rows few. Whatever the rows are not shown to cover counts as uncovered, so a doubtful matrix (one that
// the type check or the column algorithm refuses) keeps the old report; so does a matrix whose judgement
// would outgrow a fixed multiple of its size, which keeps the pass near-linear.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/depth_guard.h"
#include "transform/datatype.h"
#include "transform/match_compiler.h"
#include "transform/pattern.h"

namespace ombrel {

namespace {

// The work allowed per pattern of the rules, and on top for small matches.
constexpr std::size_t kWorkPerPattern = 64;
constexpr std::size_t kWorkBase = 1 << 16;

// A cell holds a pattern or nullptr, the wildcard that a split puts in for fields.
bool wild(const Pattern* p) { return !p || p->kind == PatternKind::Variable; }

std::size_t pattern_size(const Pattern* p) {
  DepthGuard guard;
  std::size_t n = 1;
  if (p->kind == PatternKind::Constructor)
    for (const Pattern* s : each(p->subs)) n += pattern_size(s);
  if (p->kind == PatternKind::Record)
    for (const FieldPair* f : each(p->fields)) n += pattern_size(f->pattern);
  return n;
}

// Rows of equal width, one after the other.
struct Matrix {
  std::size_t width = 0;
  std::vector<const Pattern*> cells;

  const Pattern* at(std::size_t row, std::size_t column) const { return cells[row * width + column]; }
};

class Coverage {
 public:
  Coverage(const Context& context, std::size_t budget) : context_(context), budget_(budget) {}

  // Rows of a zero-width matrix are counted apart, since they hold no cells.
  bool covers(const Matrix& m, std::size_t nrows) {
    DepthGuard guard;
    if (nrows == 0) return false;
    if (m.width == 0) return true;
    if (!spend(nrows * m.width)) return false;
    // A row of wildcards takes every value; otherwise split the column with the fewest wildcards.
    std::vector<std::size_t> wildcards(m.width, 0);
    for (std::size_t r = 0; r < nrows; ++r) {
      std::size_t n = 0;
      for (std::size_t c = 0; c < m.width; ++c)
        if (wild(m.at(r, c))) ++wildcards[c], ++n;
      if (n == m.width) return true;
    }
    std::size_t column = 0;
    for (std::size_t c = 1; c < m.width; ++c)
      if (wildcards[c] < wildcards[column]) column = c;
    const Pattern* head = nullptr;
    for (std::size_t r = 0; r < nrows; ++r) {
      const Pattern* p = m.at(r, column);
      if (wild(p)) continue;
      if (!head) head = p;
      if (p->kind != head->kind) return false;
    }
    if (!head) return covers_defaults(m, nrows, column);
    switch (head->kind) {
      case PatternKind::Record:
        return covers_record(m, nrows, column);
      case PatternKind::Constructor:
        return covers_constructor(m, nrows, column, head->sym);
      case PatternKind::Literal:
      case PatternKind::Variable:
        break;
    }
    // No literal column lists every value.
    return covers_defaults(m, nrows, column);
  }

 private:
  bool spend(std::size_t work) {
    if (work > budget_) {
      budget_ = 0;
      return false;
    }
    budget_ -= work;
    return true;
  }

  // Row r without the column, after `front`, onto the cells of `out`.
  static void push_row(Matrix& out, const Matrix& m, std::size_t r, std::size_t column,
                       const std::vector<const Pattern*>& front) {
    out.cells.insert(out.cells.end(), front.begin(), front.end());
    for (std::size_t c = 0; c < m.width; ++c)
      if (c != column) out.cells.push_back(m.at(r, c));
  }

  // The rows with a wildcard in the column, without it.
  bool covers_defaults(const Matrix& m, std::size_t nrows, std::size_t column) {
    Matrix out{m.width - 1, {}};
    std::size_t n = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
      if (!wild(m.at(r, column))) continue;
      push_row(out, m, r, column, {});
      ++n;
    }
    return covers(out, n);
  }

  // A record pattern takes every value of its type; a label that a pattern leaves out is a wildcard.
  bool covers_record(const Matrix& m, std::size_t nrows, std::size_t column) {
    std::vector<const Symbol*> labels;
    std::unordered_map<const Symbol*, std::size_t> position;
    for (std::size_t r = 0; r < nrows; ++r) {
      const Pattern* p = m.at(r, column);
      if (wild(p)) continue;
      for (const FieldPair* f : each(p->fields))
        if (position.emplace(f->label, labels.size()).second) labels.push_back(f->label);
    }
    Matrix out{m.width - 1 + labels.size(), {}};
    if (!spend(nrows * out.width)) return false;
    std::vector<const Pattern*> fields;
    for (std::size_t r = 0; r < nrows; ++r) {
      fields.assign(labels.size(), nullptr);
      const Pattern* p = m.at(r, column);
      if (!wild(p)) {
        // The first of a label written twice, as the record group binds it.
        std::vector<bool> seen(labels.size(), false);
        for (const FieldPair* f : each(p->fields)) {
          const std::size_t i = position.at(f->label);
          if (!seen[i]) fields[i] = f->pattern;
          seen[i] = true;
        }
      }
      push_row(out, m, r, column, fields);
    }
    return covers(out, nrows);
  }

  bool covers_constructor(const Matrix& m, std::size_t nrows, std::size_t column, const Symbol* dt_name) {
    Maybe<const Datatype*> found = alist_lookup(context_.datatypes, dt_name);
    // Polymorphic variants and undeclared names have no list of every alternative.
    if (!found) return covers_defaults(m, nrows, column);
    const Datatype* dt = *found;
    const Arities& arity = arities(dt);
    // The column's alternatives in order of first mention, the rows of each, and the wildcard rows.
    std::vector<const Symbol*> alts;
    std::unordered_map<const Symbol*, std::size_t> index;
    std::vector<std::vector<std::size_t>> rows_of;
    std::vector<std::size_t> wild_rows;
    for (std::size_t r = 0; r < nrows; ++r) {
      const Pattern* p = m.at(r, column);
      if (wild(p)) {
        wild_rows.push_back(r);
        continue;
      }
      if (p->sym != dt_name) return false;
      auto a = arity.find(p->alt);
      if (a == arity.end() || static_cast<std::int64_t>(length(p->subs)) != a->second) return false;
      auto [entry, added] = index.emplace(p->alt, alts.size());
      if (added) {
        alts.push_back(p->alt);
        rows_of.emplace_back();
      }
      rows_of[entry->second].push_back(r);
    }
    if (static_cast<std::int64_t>(alts.size()) != dt->get_nalts() || alts.size() != arity.size())
      return covers_defaults(m, nrows, column);
    std::vector<const Pattern*> subs;
    for (std::size_t i = 0; i < alts.size(); ++i) {
      const std::size_t n = static_cast<std::size_t>(arity.at(alts[i]));
      Matrix out{m.width - 1 + n, {}};
      if (!spend((rows_of[i].size() + wild_rows.size()) * out.width)) return false;
      for (std::size_t r : rows_of[i]) {
        subs.clear();
        for (const Pattern* s : each(m.at(r, column)->subs)) subs.push_back(s);
        push_row(out, m, r, column, subs);
      }
      subs.assign(n, nullptr);
      for (std::size_t r : wild_rows) push_row(out, m, r, column, subs);
      if (!covers(out, rows_of[i].size() + wild_rows.size())) return false;
    }
    return true;
  }

  using Arities = std::unordered_map<const Symbol*, std::int64_t>;

  // Each alternative name of the datatype once, with the arity that `get` would give.
  const Arities& arities(const Datatype* dt) {
    const auto placed = arities_.try_emplace(dt);
    Arities& out = placed.first->second;
    if (placed.second) dt->iterate([&](const Symbol* name, const Alt* alt) { out.emplace(name, alt->arity); });
    return out;
  }

  const Context& context_;
  std::size_t budget_;
  std::unordered_map<const Datatype*, Arities> arities_;
};

}  // namespace

bool rules_cover_every_value(const Context& context, std::size_t ncolumns, RuleList rules) {
  Matrix m{ncolumns, {}};
  std::size_t nrows = 0;
  std::size_t size = 0;
  for (const Rule* r : each(rules)) {
    std::size_t c = 0;
    for (PatternList l = r->patterns; l && c < ncolumns; l = l->tail, ++c) {
      m.cells.push_back(l->head);
      size += pattern_size(l->head);
    }
    // A rule short of patterns is refused by the column algorithm before this is asked.
    if (c < ncolumns) return false;
    ++nrows;
  }
  return Coverage(context, kWorkPerPattern * size + kWorkBase).covers(m, nrows);
}

}  // namespace ombrel
