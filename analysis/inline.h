// The inliner of one optimisation round: calls of small or once-called functions bound by an enclosing
// fix, and functions applied on the spot, are replaced by renamed copies of the function's body, with
// the arguments substituted for the formals or bound by a new let around the copy.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/library.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

// (formal, the node that replaces its references), the first pair of a name winning.
using SubstitutionList = std::vector<std::pair<const Symbol*, Node*>>;

// One per round: the round's context, the multiplier list, the two suffix counters and the budget.
class Inliner {
 public:
  // Both counters from 0, the application counter made first; no multipliers. The inliner may make
  // `budget` nodes (counted by the node-id counter from here on) before it inlines no more.
  explicit Inliner(Context& context, std::int64_t budget = kUnlimited);
  static constexpr std::int64_t kUnlimited = INT64_MAX;

  // Calls of these names count as recursive: the names of a cycle of two or more functions that call
  // one another, found in the round's tree before the walk.
  void set_call_cycles(List<List<const Symbol*>> cycles);

  // The node that takes `node`'s place. The known functions are the walk's own: the names bound by the
  // fix nodes around `node`, each to its init; entering a fix extends them for that fix's subs only.
  Node* inline_(Node* node);
  // The node a fix-bound name stands for, through fix bindings to plain varrefs of other names; a name
  // met twice on the way is not found, nor one that is assigned anywhere (its init is only its first
  // value).
  Maybe<Node*> follow_aliases(const Symbol* name) const;
  // `calls` times the name's multiplier, when it has one.
  std::int64_t get_fun_calls(const Symbol* name, std::int64_t calls) const;
  // Every name of `name`'s dependency set that has no multiplier yet gets `calls`.
  void set_multiplier(const Symbol* name, std::int64_t calls);

  // The argument positions of a call, each list most recent first, so descending.
  struct Classification {
    std::vector<std::size_t> substituted;
    std::vector<std::size_t> let_bound;
  };
  Classification classify(Node* fun, NodeList args);

  // The node that replaces a call of `fun` with `args`: the renamed copy of its body with the
  // arguments substituted, or a new let of the remaining ones around it.
  Node* inline_application(Node* fun, NodeList args);

  // The renamed copy of a body for the application suffix `suffix` ("_i" and a number): every name the
  // body binds gets the suffix, names bound outside keep theirs; literal nodes are shared.
  Node* rename(Node* body, const std::string& suffix);
  // `node` with every reference of a paired name replaced by its node, every assignment by a new varset
  // of the name that node refers to. Knows no scopes.
  static Node* substitute(Node* node, const SubstitutionList& pairs);

 private:
  bool decide(const Symbol* f, Node** fun);
  bool within_budget() const;
  Node* inline_call(Node* fun, NodeList args);
  // A draw from `counter` whose "_i" suffix gives none of `names` a name something is already bound to.
  std::int64_t draw_free(Counter* counter, const std::vector<const Symbol*>& names) const;
  bool bound_already(const Symbol* name, std::int64_t n) const;
  void add_vars_of_copy(Node* n);
  Node* known(const Symbol* name) const;
  bool assigned(const Symbol* name) const;

  Context& context_;
  std::int64_t budget_;
  std::int64_t first_id_;  // the node-id counter when the inliner began
  Counter* application_counter_;
  Counter* let_argument_counter_;
  // By symbol index, 0 for none (a multiplier is at least 2). Entries are only ever added, and a name
  // keeps its first.
  std::vector<std::int64_t> multipliers_;
  // By symbol index: the name lies on a call cycle.
  std::vector<bool> on_call_cycle_;
  // The known-function list: one stack of entries, pushed and popped as the walk enters and leaves fix
  // nodes, and by symbol index the newest entry of each name, -1 for none.
  struct Known {
    Node* init;
    std::int64_t shadowed;  // the name's entry before this one
    const Symbol* name;
  };
  std::vector<Known> known_;
  std::vector<std::int64_t> newest_known_;
  // Function nodes whose copies are being walked right now: calls of them are not inlined again.
  std::unordered_map<const Node*, int> copying_;
};

// The number of places in the tree: a node that stands at several places counts at each.
std::int64_t count_node_places(const Node* node);

// The nodes a round's inliner may make beyond the tree's own places.
inline constexpr std::int64_t inline_budget_margin = 1000;

// The components of the tree's call graph that hold two or more names.
List<List<const Symbol*>> call_cycles(Node* root);

// The round's step: a new inliner with a budget of `places` (the places of the tree the round started
// with) plus the margin and the tree's call cycles, `inline` of the root with no known functions.
Node* inline_functions(Node* node, Context& context, std::int64_t places);
// With the places of `node` itself.
Node* inline_functions(Node* node, Context& context);

}  // namespace ombrel
