#include "analysis/definition_order.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"

namespace ombrel {

std::string_view written_name(const Symbol* renamed) {
  std::string_view name = renamed->name;
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  if (end == name.size() || end == 0 || name[end - 1] != '_') return name;
  return name.substr(0, end - 1);
}

namespace {

struct Group;

// A name bound by a fix: its group, where its init runs in the group, and the innermost function around it.
struct Binding {
  Group* group = nullptr;
  std::int64_t position = 0;
  const Node* init = nullptr;
  const Node* owner = nullptr;
  // Some value init of the group runs no later than this name's: only then can a read of it be early.
  bool early_readable = false;
};

struct Read {
  const Symbol* name;
  const Binding* binding;
  bool set;
};

struct Group {
  // The fix taken apart once: its inits in run order and its body.
  std::vector<const Node*> inits;
  const Node* body = nullptr;
  // While one of its value inits is walked, the reads of its names are gathered here.
  bool open = false;
  std::vector<Read> reads;
};

// What calling a followed function certainly reads, each read once.
struct Summary {
  bool following = false;
  bool done = false;
  std::vector<Read> reads;
};

class OrderChecker {
 public:
  void run(const Node* tree) {
    collect(tree);
    pending_.push_back(tree);
    while (!pending_.empty()) {
      const Node* root = pending_.front();
      pending_.pop_front();
      walk(root);
    }
  }

 private:
  // Every fix binding and every assigned name, before any read is judged.
  void collect(const Node* tree) {
    struct Item {
      const Node* node;
      const Node* owner;
    };
    std::vector<Item> todo{{tree, nullptr}};
    while (!todo.empty()) {
      const Item item = todo.back();
      todo.pop_back();
      const Node* n = item.node;
      const Node* inner = item.owner;
      if (n->is(NodeKind::Function)) inner = n;
      if (n->is(NodeKind::Varset)) assigned_.insert(n->t->name);
      if (n->is(NodeKind::Fix)) add_group(n, item.owner);
      for (NodeList s = n->subs; s; s = s->tail) todo.push_back({s->head, inner});
    }
  }

  void add_group(const Node* fix, const Node* owner) {
    Group* group = &groups_[fix];
    NodeList subs = fix->subs;
    for (; subs->tail; subs = subs->tail) group->inits.push_back(subs->head);
    group->body = subs->head;
    std::int64_t position = 0;
    bool value_seen = false;
    List<const Symbol*> names = fix->t->names;
    for (const Node* init : group->inits) {
      if (!names) break;
      value_seen = value_seen || !init->is(NodeKind::Function);
      bindings_[names->head] = {group, position++, init, owner, value_seen};
      names = names->tail;
    }
  }

  const Binding* binding_of(const Symbol* name) const {
    const auto found = bindings_.find(name);
    return found == bindings_.end() ? nullptr : &found->second;
  }

  // A function a call by this name certainly runs: bound by a group to a function, and never assigned.
  const Binding* followed(const Node* op) const {
    if (!op->is(NodeKind::Varref)) return nullptr;
    const Binding* b = binding_of(op->t->name);
    if (!b || !b->init->is(NodeKind::Function) || assigned_.count(op->t->name)) return nullptr;
    return b;
  }

  void record(const Read& r) {
    if (summary_) {
      if (summary_seen_.insert({r.name, r.set}).second) summary_->reads.push_back(r);
    } else if (r.binding->group->open) {
      r.binding->group->reads.push_back(r);
    }
  }

  void record(const Symbol* name, bool set) {
    const Binding* b = binding_of(name);
    if (b && b->early_readable) record(Read{name, b, set});
  }

  // Code that does not always run: a root of its own when checking, nothing while summarising.
  void later(const Node* n) {
    if (!summary_) pending_.push_back(n);
  }

  static const Node* body_of(const Node* function) { return function->subs->head; }

  // The code that runs whenever n runs, in evaluation order.
  void walk(const Node* n) {
    DepthGuard guard;
    switch (n->kind()) {
      case NodeKind::Varref:
        record(n->t->name, false);
        return;
      case NodeKind::Varset:
        for (const Node* sub : each(n->subs)) walk(sub);
        record(n->t->name, true);
        return;
      case NodeKind::Literal:
        return;
      case NodeKind::Conditional:
      case NodeKind::Nvcase: {
        walk(n->subs->head);
        for (NodeList s = n->subs->tail; s; s = s->tail) later(s->head);
        return;
      }
      case NodeKind::Function:
        later(body_of(n));
        return;
      case NodeKind::Call: {
        const Node* op = n->subs->head;
        if (!op->is(NodeKind::Function)) walk(op);
        for (NodeList s = n->subs->tail; s; s = s->tail) walk(s->head);
        if (op->is(NodeKind::Function))
          walk(body_of(op));
        else if (const Binding* f = followed(op))
          follow(op->t->name, *f);
        return;
      }
      case NodeKind::Fix:
        walk_group(n);
        return;
      case NodeKind::Primapp:
        if (n->t->name == sym::fatbar && n->subs && n->subs->tail) {
          walk(n->subs->head);
          later(n->subs->tail->head);
          return;
        }
        break;
      default:
        break;
    }
    for (const Node* sub : each(n->subs)) walk(sub);
  }

  void walk_group(const Node* fix) {
    Group& group = groups_.at(fix);
    std::int64_t position = 0;
    for (const Node* init : group.inits) {
      if (init->is(NodeKind::Function)) {
        later(body_of(init));
      } else if (summary_) {
        walk(init);
      } else {
        group.reads.clear();
        group.open = true;
        ++open_count_;
        walk(init);
        --open_count_;
        group.open = false;
        for (const Read& r : group.reads)
          if (r.binding->group == &group && r.binding->position >= position) refuse(r);
      }
      ++position;
    }
    walk(group.body);
  }

  // The reads of a call of f: its summary, made on first need by walking its body once.
  void follow(const Symbol* name, const Binding& f) {
    // Checking, no group is open unless a value init is being walked; then only its reads matter.
    if (!summary_ && open_count_ == 0) return;
    Summary& s = summaries_[name];
    if (s.following) return;
    if (!s.done) summarise(f, s);
    for (const Read& r : s.reads) record(r);
  }

  void summarise(const Binding& f, Summary& s) {
    Summary* outer = summary_;
    auto outer_seen = std::move(summary_seen_);
    summary_seen_.clear();
    summary_ = &s;
    s.following = true;
    walk(body_of(f.init));
    s.following = false;
    s.done = true;
    summary_ = outer;
    summary_seen_ = std::move(outer_seen);
    // A group inside the function gets new slots at each call: its names are not the caller's.
    std::erase_if(s.reads, [&](const Read& r) { return r.binding->owner == f.init; });
  }

  [[noreturn]] static void refuse(const Read& r) {
    const Symbol* name = intern(written_name(r.name));
    error1(r.set ? "value set before its definition" : "value read before its definition", name);
  }

  struct ReadKey {
    const Symbol* name;
    bool set;
    bool operator==(const ReadKey&) const = default;
  };
  struct ReadKeyHash {
    std::size_t operator()(const ReadKey& k) const {
      return std::hash<const Symbol*>()(k.name) * 2 + (k.set ? 1 : 0);
    }
  };

  std::unordered_map<const Node*, Group> groups_;
  std::unordered_map<const Symbol*, Binding> bindings_;
  std::unordered_set<const Symbol*> assigned_;
  std::unordered_map<const Symbol*, Summary> summaries_;
  std::deque<const Node*> pending_;
  Summary* summary_ = nullptr;
  std::unordered_set<ReadKey, ReadKeyHash> summary_seen_;
  std::int64_t open_count_ = 0;
};

}  // namespace

void check_definition_order(const Node* tree) {
  OrderChecker checker;
  checker.run(tree);
}

}  // namespace ombrel
