#include "types/record_sig.h"

#include "core/fatal.h"
#include "core/lists.h"

namespace ombrel {

namespace {

bool pred_of_arity(const Type* t, const Symbol* name, std::size_t n) {
  return t->is_pred(name) && length(t->args()) == n;
}

const Type* arg(const Type* t, int i) {
  TypeList a = t->args();
  for (; i > 0; --i) a = a->tail;
  return a->head;
}

// The labels of a row, in the order met. An entry that is not a present field, or any shape other than
// a row, drops what was gathered.
List<const Symbol*> row_labels(const Type* row) {
  List<const Symbol*> labels = nullptr;
  for (;;) {
    if (row->is_pred(sym::rdefault)) return labels;
    if (pred_of_arity(row, sym::moo, 2)) {
      row = arg(row, 1);
      continue;
    }
    if (pred_of_arity(row, sym::rlabel, 3)) {
      const Type* label = arg(row, 0);
      if (label->is_pred() && arg(row, 1)->is_pred(sym::pre)) {
        labels = cons(label->name(), labels);
        row = arg(row, 2);
        continue;
      }
      return nullptr;
    }
    if (row->is_tvar()) return cons(sym::ellipsis, labels);
    return nullptr;
  }
}

}  // namespace

List<const Symbol*> get_record_sig(Console& console, const Type* t) {
  for (const Type* u = t;;) {
    if (pred_of_arity(u, sym::rproduct, 1)) return sort(symbol_lt, row_labels(u->args()->head));
    if (pred_of_arity(u, sym::moo, 2)) {
      u = arg(u, 1);
      continue;
    }
    console << "unable to get record sig: " << type_repr(u) << "\n";
    error1("bad record sig", u);
  }
}

}  // namespace ombrel
