#include "nodes/variant_labels.h"

#include <unordered_set>
#include <vector>

#include "core/symbol.h"

namespace ombrel {

List<const Symbol*> built_variant_labels(const Node* tree) {
  ListBuilder<const Symbol*> labels;
  std::unordered_set<const Symbol*> seen;  // membership only; the list keeps the walk's order
  // An explicit stack: the tree can be deeper than the C stack allows.
  std::vector<const Node*> todo{tree};
  std::vector<const Node*> subs;
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (n->is(NodeKind::Primapp) && n->t->name == sym::vcon) {
      // Malformed params are the typing's to report; they build nothing.
      const Sexp* params = n->t->params;
      if (params && params->is(SexpKind::List) && params->items && params->items->head->is(SexpKind::Symbol)) {
        const Symbol* label = params->items->head->sym;
        if (seen.insert(label).second) labels.push(label);
      }
    }
    // Pushed last first, so that the walk meets labels in the order they are written.
    subs.clear();
    for (NodeList s = n->subs; s; s = s->tail) subs.push_back(s->head);
    todo.insert(todo.end(), subs.rbegin(), subs.rend());
  }
  return labels.finish();
}

}  // namespace ombrel
