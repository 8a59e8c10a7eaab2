#include "infer/unify.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "nodes/print.h"
#include "types/flat_table.h"
#include "types/resolve.h"

namespace ombrel {

namespace {

const Type* arg(const Type* t, std::size_t i) {
  TypeList a = t->args();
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

// What the walks of chain remember, by entry.
struct Link {
  const Type* next;
  std::int64_t labels;
  std::uint64_t walk = 0;  // the last walk that went through the entry
  bool cyclic = false;     // the walk from here comes back round
};

// The walks' tables, kept from one unification to the next on the thread and emptied for each: a
// wide record unifies thousands of times over rows thousands of entries long, and new tables each
// time cost a third of its page faults. One unification never starts another.
struct ChainTables {
  std::vector<Link> links;
  FlatTable<const Type*, std::size_t, PointerHash> link_of;  // entry to its place in links
  std::vector<std::size_t> path;                              // the links of the walk under way
};
thread_local ChainTables chain_tables;

class Unifier {
 public:
  Unifier(Console& console, const Node* node)
      : console_(console),
        node_(node),
        links_(chain_tables.links),
        link_of_(chain_tables.link_of),
        path_(chain_tables.path) {
    links_.clear();
    link_of_.clear();
    path_.clear();
  }

  // Returning early is the escape: it leaves this call only.
  void U(const Type* t1, const Type* t2) {
    DepthGuard guard;
    const Type* a = type_find(t1);
    const Type* b = type_find(t2);
    if (a == b) return;
    if (a->is_tvar() || b->is_tvar()) return type_union(a, b);
    const bool a_moo = a->name() == sym::moo;
    const bool b_moo = b->name() == sym::moo;
    if (!(a_moo && b_moo)) {
      if (a_moo) return U_moo(a, b);
      if (b_moo) return U_moo(b, a);
      if (a->name() == sym::rlabel) return U_row(a, b);
      if (b->name() == sym::rlabel) return U_row(b, a);
      if (a->name() == sym::rdefault) return U_row(a, b);
      if (b->name() == sym::rdefault) return U_row(b, a);
      if (a->name() != b->name() || length(a->args()) != length(b->args())) type_error(t1, t2);
    }
    type_union(a, b);
    TypeList x = a->args();
    TypeList y = b->args();
    for (; x && y; x = x->tail, y = y->tail) U(x->head, y->head);
    if (x || y) error("for-each2: unequal-length lists");
  }

 private:
  // A moo against another predicate: its variable stands for the whole type, and its body must agree
  // too, else a recursive function type would accept anything its variable was joined with. The two
  // are not joined.
  void U_moo(const Type* moo, const Type* other) {
    if (!moo->args()) error("car");
    U(moo->args()->head, other);
    if (moo->args()->tail) U(moo->args()->tail->head, other);
  }

  void U_row(const Type* row, const Type* other) {
    if (!row->is_pred() || !other->is_pred()) type_error(row, other);
    const std::size_t row_n = length(row->args());
    if (row->name() == sym::rdefault && row_n == 1) {
      const Type* d = row->args()->head;
      if (other->name() == sym::rdefault && length(other->args()) == 1) return U(d, other->args()->head);
      // The default distributes over the predicate.
      const std::size_t n = length(other->args());
      std::vector<const Type*> x = fresh_tvars(n);
      U(d, pred(other->name(), list_of(x)));
      for (std::size_t i = 0; i < n; ++i) U(arg(other, i), pred(sym::rdefault, cons(x[i], TypeList{nullptr})));
      return;
    }
    if (row->name() == sym::rlabel && row_n == 3) {
      const Type* l1 = arg(row, 0);
      const Type* t1 = arg(row, 1);
      const Type* r1 = arg(row, 2);
      if (other->name() == sym::rlabel && length(other->args()) == 3)
        return U_entries(row, Entry{other, arg(other, 0), arg(other, 1), arg(other, 2)});
      if (other->name() == sym::rdefault) {
        if (!other->args()) error("car");
        U(other->args()->head, t1);
        return U(other, r1);
      }
      // The entry distributes over the predicate.
      const std::size_t n = length(other->args());
      std::vector<const Type*> x = fresh_tvars(n);
      std::vector<const Type*> y = fresh_tvars(n);
      U(pred(other->name(), list_of(x)), t1);
      U(pred(other->name(), list_of(y)), r1);
      for (std::size_t i = 0; i < n; ++i) U(arg(other, i), rlabel(l1, x[i], y[i]));
      return;
    }
    type_error(row, other);
  }

  // An entry by its parts; `made` is the object when there is one. The steps over two rows make an
  // entry for each side at each step, and the one met by an entry is only taken apart again, so it is
  // made only where something keeps it or prints it.
  struct Entry {
    const Type* made;
    const Type* label;
    const Type* field;
    const Type* rest;
    const Type* object() const { return made ? made : rlabel(label, field, rest); }
  };

  // U(t, the entry).
  void U_entry(const Type* t, const Entry& e) {
    DepthGuard guard;
    const Type* a = type_find(t);
    if (is_entry(a)) return U_entries(a, e);
    U(a, e.object());
  }

  // Two entries, `row` an object.
  void U_entries(const Type* row, const Entry& other) {
    const Type* l1 = arg(row, 0);
    const Type* t1 = arg(row, 1);
    const Type* r1 = arg(row, 2);
    if (same_label(l1, other.label)) {
      U(t1, other.field);
      return U(r1, other.rest);
    }
    // Two different first labels over one open rest can never agree; going on would not end.
    const Type* f1 = type_find(r1);
    if (f1->is_tvar() && f1 == type_find(other.rest)) type_error(row, other.object());
    guard_shared_tail(row, other);
    const Type* r3 = new_tvar();
    U_entry(r1, Entry{nullptr, other.label, other.field, r3});
    return U_entry(other.rest, Entry{nullptr, l1, t1, r3});
  }

  // Rows that end in one and the same open tail but list different labels have no finite solution, and
  // the steps above can go on making entries for ever. Such steps are counted; a permutation of labels
  // needs at most about the square of the labels involved, so past that the pair is reported.
  void guard_shared_tail(const Type* row, const Entry& other) {
    const Chain a = chain(row);
    Chain b;
    if (other.made) {
      b = chain(other.made);
    } else {
      // Nothing leads to an entry not yet made, so its walk is one label and then its rest's.
      b = chain(other.rest);
      if (b.tail) ++b.labels;
    }
    if (!a.tail || a.tail != b.tail) return;
    const std::int64_t labels = a.labels + b.labels;
    shared_tail_limit_ = std::max(shared_tail_limit_, labels * labels + 64);
    if (++shared_tail_steps_ > shared_tail_limit_) type_error(row, other.object());
  }

  struct Chain {
    std::int64_t labels = 0;
    const Type* tail = nullptr;  // the open rest at the end, if the row ends in one
  };
  static bool is_entry(const Type* t) { return t->is_pred(sym::rlabel) && length(t->args()) == 3; }
  static const Type* rest_of(const Type* entry) { return type_find(arg(entry, 2)); }

  // What a walk of the row along its entries finds: their count and the open variable it ends in, no
  // tail when it ends in anything else or comes back to an entry it has met. Every step of a wide
  // record asks this of rows thousands of entries long, so each entry met remembers where its walk
  // went and how many labels that was, and the links are shortened to the end the walk reached. A link
  // stays true for the rest of the call: entries are never joined under anything, and binding the open
  // end only makes the walk go on from there.
  Chain chain(const Type* row) {
    ++walks_;
    path_.clear();
    const Type* t = type_find(row);
    bool cyclic = false;
    for (;;) {
      if (!is_entry(t)) break;
      std::size_t at;
      if (const std::size_t* found = link_of_.find(t)) {
        at = *found;
      } else {
        at = links_.size();
        links_.push_back(Link{rest_of(t), 1});
        link_of_.insert(t, at);
      }
      Link& link = links_[at];
      if (link.cyclic || link.walk == walks_) {
        cyclic = true;
        break;
      }
      link.walk = walks_;
      path_.push_back(at);
      t = type_find(link.next);
    }
    Chain c;
    std::int64_t total = 0;
    for (std::size_t at : path_) total += links_[at].labels;
    std::int64_t after = total;
    for (std::size_t at : path_) {
      Link& link = links_[at];
      const std::int64_t own = link.labels;
      link.cyclic = cyclic;
      link.next = t;
      link.labels = after;
      after -= own;
    }
    if (cyclic) return c;
    c.labels = total;
    if (t->is_tvar()) c.tail = t;
    return c;
  }

  // Labels are predicates named by the label, compared as they stand; two readings of one label are
  // two objects.
  static bool same_label(const Type* l1, const Type* l2) {
    return l1->is_pred() && l2->is_pred() && l1->name() == l2->name();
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
  std::vector<Link>& links_;
  FlatTable<const Type*, std::size_t, PointerHash>& link_of_;
  std::vector<std::size_t>& path_;
  std::uint64_t walks_ = 0;
};

}  // namespace

void unify(Console& console, const Node* node, const Type* t1, const Type* t2) {
  Unifier(console, node).U(t1, t2);
}

}  // namespace ombrel
