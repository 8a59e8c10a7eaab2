#include "infer/unify.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "nodes/print.h"
#include "types/resolve.h"

namespace ombrel {

namespace {

const Type* arg(const Type* t, std::size_t i) {
  TypeList a = t->args;
  for (; i > 0 && a; --i) a = a->tail;
  if (!a) error("list index out of range");
  return a->head;
}

std::vector<const Type*> fresh_tvars(std::size_t n) {
  std::vector<const Type*> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(new_tvar());
  return v;
}

TypeList list_of(const std::vector<const Type*>& v) { return list_from(v); }

class Unifier {
 public:
  Unifier(Console& console, const Node* node) : console_(console), node_(node) {}

  // Returning early is the escape: it leaves this call only.
  void U(const Type* t1, const Type* t2) {
    DepthGuard guard;
    const Type* a = type_find(t1);
    const Type* b = type_find(t2);
    if (a == b) return;
    if (a->is_tvar() || b->is_tvar()) return type_union(a, b);
    const bool a_moo = a->name == sym::moo;
    const bool b_moo = b->name == sym::moo;
    if (!(a_moo && b_moo)) {
      if (a_moo) return U_moo(a, b);
      if (b_moo) return U_moo(b, a);
      if (a->name == sym::rlabel) return U_row(a, b);
      if (b->name == sym::rlabel) return U_row(b, a);
      if (a->name == sym::rdefault) return U_row(a, b);
      if (b->name == sym::rdefault) return U_row(b, a);
      if (a->name != b->name || length(a->args) != length(b->args)) type_error(t1, t2);
    }
    type_union(a, b);
    TypeList x = a->args;
    TypeList y = b->args;
    for (; x && y; x = x->tail, y = y->tail) U(x->head, y->head);
    if (x || y) error("for-each2: unequal-length lists");
  }

 private:
  // A moo against another predicate: its variable stands for the whole type, and its body must agree
  // too, else a recursive function type would accept anything its variable was joined with. The two
  // are not joined.
  void U_moo(const Type* moo, const Type* other) {
    if (!moo->args) error("car");
    U(moo->args->head, other);
    if (moo->args->tail) U(moo->args->tail->head, other);
  }

  void U_row(const Type* row, const Type* other) {
    if (!row->is_pred() || !other->is_pred()) type_error(row, other);
    const std::size_t row_n = length(row->args);
    if (row->name == sym::rdefault && row_n == 1) {
      const Type* d = row->args->head;
      if (other->name == sym::rdefault && length(other->args) == 1) return U(d, other->args->head);
      // The default distributes over the predicate.
      const std::size_t n = length(other->args);
      std::vector<const Type*> x = fresh_tvars(n);
      U(d, pred(other->name, list_of(x)));
      for (std::size_t i = 0; i < n; ++i) U(arg(other, i), pred(sym::rdefault, cons(x[i], TypeList{nullptr})));
      return;
    }
    if (row->name == sym::rlabel && row_n == 3) {
      const Type* l1 = arg(row, 0);
      const Type* t1 = arg(row, 1);
      const Type* r1 = arg(row, 2);
      if (other->name == sym::rlabel && length(other->args) == 3) {
        const Type* l2 = arg(other, 0);
        const Type* t2 = arg(other, 1);
        const Type* r2 = arg(other, 2);
        if (same_label(l1, l2)) {
          U(t1, t2);
          return U(r1, r2);
        }
        // Two different first labels over one open rest can never agree; going on would not end.
        const Type* f1 = type_find(r1);
        if (f1->is_tvar() && f1 == type_find(r2)) type_error(row, other);
        guard_shared_tail(row, other);
        const Type* r3 = new_tvar();
        U(r1, rlabel(l2, t2, r3));
        return U(r2, rlabel(l1, t1, r3));
      }
      if (other->name == sym::rdefault) {
        if (!other->args) error("car");
        U(other->args->head, t1);
        return U(other, r1);
      }
      // The entry distributes over the predicate.
      const std::size_t n = length(other->args);
      std::vector<const Type*> x = fresh_tvars(n);
      std::vector<const Type*> y = fresh_tvars(n);
      U(pred(other->name, list_of(x)), t1);
      U(pred(other->name, list_of(y)), r1);
      for (std::size_t i = 0; i < n; ++i) U(arg(other, i), rlabel(l1, x[i], y[i]));
      return;
    }
    type_error(row, other);
  }

  // Rows that end in one and the same open tail but list different labels have no finite solution, and
  // the steps above can go on making entries for ever. Such steps are counted; a permutation of labels
  // needs at most about the square of the labels involved, so past that the pair is reported.
  void guard_shared_tail(const Type* row, const Type* other) {
    const Chain a = chain(row);
    const Chain b = chain(other);
    if (!a.tail || a.tail != b.tail) return;
    const std::int64_t labels = a.labels + b.labels;
    shared_tail_limit_ = std::max(shared_tail_limit_, labels * labels + 64);
    if (++shared_tail_steps_ > shared_tail_limit_) type_error(row, other);
  }

  struct Chain {
    std::int64_t labels = 0;
    const Type* tail = nullptr;  // the open rest at the end, if the row ends in one
  };
  static bool is_entry(const Type* t) { return t->is_pred(sym::rlabel) && length(t->args) == 3; }
  static const Type* rest_of(const Type* entry) { return type_find(arg(entry, 2)); }
  static Chain chain(const Type* row) {
    Chain c;
    const Type* t = type_find(row);
    // A row may lead back to itself through its links: a second walker at twice the pace meets the
    // first on a cycle, and such a row has no open tail.
    const Type* fast = t;
    while (is_entry(t)) {
      ++c.labels;
      t = rest_of(t);
      for (int i = 0; i < 2 && fast && is_entry(fast); ++i) fast = rest_of(fast);
      if (fast && fast == t && is_entry(t)) return c;
      if (fast && !is_entry(fast)) fast = nullptr;
    }
    if (t->is_tvar()) c.tail = t;
    return c;
  }

  // Labels are predicates named by the label, compared as they stand; two readings of one label are
  // two objects.
  static bool same_label(const Type* l1, const Type* l2) {
    return l1->is_pred() && l2->is_pred() && l1->name == l2->name;
  }

  [[noreturn]] void type_error(const Type* t1, const Type* t2) {
    console_ << "\n";
    pp_node(console_, node_);
    const Type* r1 = apply_subst(t1);
    const Type* r2 = apply_subst(t2);
    std::string text = "\nType Error:\n\t";
    type_repr(text, r1);
    text += "\n\t";
    type_repr(text, r2);
    text += "\n";
    console_ << text;
    error("type error");
  }

  Console& console_;
  const Node* node_;
  std::int64_t shared_tail_steps_ = 0;
  std::int64_t shared_tail_limit_ = 0;
};

}  // namespace

void unify(Console& console, const Node* node, const Type* t1, const Type* t2) {
  Unifier(console, node).U(t1, t2);
}

}  // namespace ombrel
