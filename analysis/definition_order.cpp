#include "analysis/definition_order.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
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

// What calling a followed function certainly reads or sets: for each group it touches, the read or set of
// the latest position met (the first met there). An init is judged by that alone, and it stays a few
// entries however long the chain of calls behind it. The entries sit in one array shared by all summaries.
struct Summary {
  bool following = false;
  bool done = false;
  std::size_t first = 0;
  std::size_t count = 0;
};

// A name bound by a fix: its group, and where its init runs in the group.
struct Binding {
  Group* group = nullptr;
  std::int64_t position = 0;
  const Node* init = nullptr;
  // Some value init of the group runs no later than this name's: only then can a read of it be early.
  bool early_readable = false;
  bool assigned = false;
  // For a function: the numbers of the groups inside its body, at any depth.
  std::size_t inner_from = 0;
  std::size_t inner_to = 0;
  // Made on the first followed call of the name.
  Summary summary;
};

struct Read {
  const Symbol* name;
  const Binding* binding;
  bool set;
};

struct Group {
  // Groups are numbered in the order the collection meets them, outer before inner.
  std::size_t number = 0;
  // The fix taken apart once: its inits in run order, their bindings and its body.
  std::vector<const Node*> inits;
  std::vector<Binding*> bindings;
  const Node* body = nullptr;
  // While one of its value inits is walked: that init's position, and the first read of a name of the
  // group at or after it.
  bool open = false;
  std::int64_t position = 0;
  std::optional<Read> early;
  // The summary being made that holds an entry of this group, and where.
  const Binding* entry_of = nullptr;
  std::size_t entry_at = 0;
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
    // With no node: the start or the end of a group-bound function's init, between which the groups
    // inside it are numbered.
    struct Item {
      const Node* node;
      Binding* function;
      bool starts;
    };
    std::vector<Item> todo{{tree, nullptr, false}};
    std::vector<const Symbol*> assigned;
    while (!todo.empty()) {
      const Item item = todo.back();
      todo.pop_back();
      const Node* n = item.node;
      if (!n) {
        (item.starts ? item.function->inner_from : item.function->inner_to) = groups_.size();
        continue;
      }
      if (n->is(NodeKind::Varset)) assigned.push_back(n->t->name);
      if (n->is(NodeKind::Fix)) {
        const Group& group = add_group(n);
        std::size_t i = 0;
        for (NodeList s = n->subs; s; s = s->tail, ++i) {
          Binding* b = i < group.bindings.size() ? group.bindings[i] : nullptr;
          const bool function = b && b->init->is(NodeKind::Function);
          if (function) todo.push_back({nullptr, b, false});
          todo.push_back({s->head, nullptr, false});
          if (function) todo.push_back({nullptr, b, true});
        }
        continue;
      }
      for (NodeList s = n->subs; s; s = s->tail) todo.push_back({s->head, nullptr, false});
    }
    for (const Symbol* name : assigned)
      if (Binding* b = binding_of(name)) b->assigned = true;
  }

  const Group& add_group(const Node* fix) {
    const std::size_t number = groups_.size();
    Group* group = &groups_[fix];
    group->number = number;
    NodeList subs = fix->subs;
    for (; subs->tail; subs = subs->tail) group->inits.push_back(subs->head);
    group->body = subs->head;
    std::int64_t position = 0;
    bool value_seen = false;
    List<const Symbol*> names = fix->t->names;
    for (const Node* init : group->inits) {
      if (!names) break;
      value_seen = value_seen || !init->is(NodeKind::Function);
      const auto index = static_cast<std::size_t>(names->head->index);
      if (index >= by_index_.size()) by_index_.resize(std::max(index + 1, by_index_.size() * 2), nullptr);
      Binding* b = &bindings_.emplace_back();
      *b = {group, position++, init, value_seen, false, 0, 0, {}};
      by_index_[index] = b;
      group->bindings.push_back(b);
      names = names->tail;
    }
    return *group;
  }

  // By symbol index: every name the walks meet is looked up, and this costs one read.
  Binding* binding_of(const Symbol* name) const {
    const auto index = static_cast<std::size_t>(name->index);
    return index < by_index_.size() ? by_index_[index] : nullptr;
  }

  // A function a call by this name certainly runs: bound by a group to a function, and never assigned.
  Binding* followed(const Node* op) const {
    if (!op->is(NodeKind::Varref)) return nullptr;
    Binding* b = binding_of(op->t->name);
    if (!b || !b->init->is(NodeKind::Function) || b->assigned) return nullptr;
    return b;
  }

  void record(const Read& r) {
    Group* group = r.binding->group;
    if (summary_) {
      if (group->entry_of == summary_) {
        Read& kept = making_[group->entry_at];
        if (r.binding->position > kept.binding->position) kept = r;
      } else {
        marks_.push_back({group, group->entry_of, group->entry_at});
        group->entry_of = summary_;
        group->entry_at = making_.size();
        making_.push_back(r);
      }
    } else if (group->open && !group->early && r.binding->position >= group->position) {
      group->early = r;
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
        else if (Binding* f = followed(op))
          follow(*f);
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

  // Out of line, as summarise: walk's frame is on the stack once per level of the code walked.
  [[gnu::noinline]] void walk_group(const Node* fix) {
    Group& group = groups_.at(fix);
    std::int64_t position = 0;
    for (const Node* init : group.inits) {
      if (init->is(NodeKind::Function)) {
        // Checked as a root, with no group open, a body that holds no group of its own can refuse nothing.
        const auto at = static_cast<std::size_t>(position);
        const Binding* b = at < group.bindings.size() ? group.bindings[at] : nullptr;
        if (!b || b->inner_to > b->inner_from) later(body_of(init));
      } else if (summary_) {
        walk(init);
      } else {
        group.position = position;
        group.early.reset();
        group.open = true;
        ++open_count_;
        walk(init);
        --open_count_;
        group.open = false;
        if (group.early) refuse(*group.early);
      }
      ++position;
    }
    walk(group.body);
  }

  // What a call of f reads: its summary, made on first need by walking its body once.
  void follow(Binding& f) {
    // Checking, no group is open unless a value init is being walked; then only its reads matter.
    if (!summary_ && open_count_ == 0) return;
    Summary& s = f.summary;
    if (s.following) return;
    if (!s.done) summarise(f);
    // Recording adds to the summary being made, never to the finished ones.
    for (std::size_t i = s.first; i < s.first + s.count; ++i) record(entries_[i]);
  }

  // Summaries are made nested, each on top of the one whose walk met the call: the entries and the
  // groups' marks it adds are taken off again when it is done.
  [[gnu::noinline]] void summarise(Binding& f) {
    Summary& s = f.summary;
    const Binding* outer = summary_;
    const std::size_t making_from = making_.size();
    const std::size_t marks_from = marks_.size();
    summary_ = &f;
    s.following = true;
    walk(body_of(f.init));
    s.following = false;
    s.done = true;
    summary_ = outer;
    for (std::size_t i = marks_.size(); i-- > marks_from;) {
      marks_[i].group->entry_of = marks_[i].entry_of;
      marks_[i].group->entry_at = marks_[i].entry_at;
    }
    marks_.resize(marks_from);
    s.first = entries_.size();
    // A group inside the function's body, at any depth, gets new slots at each call: its names are not
    // the caller's. A caller that can see them is inside that body too, so its call comes again before
    // any read of the new slots.
    for (std::size_t i = making_from; i < making_.size(); ++i) {
      const std::size_t number = making_[i].binding->group->number;
      if (number < f.inner_from || number >= f.inner_to) entries_.push_back(making_[i]);
    }
    s.count = entries_.size() - s.first;
    making_.resize(making_from);
  }

  [[noreturn]] static void refuse(const Read& r) {
    const Symbol* name = intern(written_name(r.name));
    error1(r.set ? "value set before its definition" : "value read before its definition", name);
  }

  struct Mark {
    Group* group;
    const Binding* entry_of;
    std::size_t entry_at;
  };

  std::unordered_map<const Node*, Group> groups_;
  std::deque<Binding> bindings_;
  std::vector<Binding*> by_index_;
  std::deque<const Node*> pending_;
  // The function whose summary is being made, or none while checking.
  const Binding* summary_ = nullptr;
  // The finished summaries' entries; the entries of those being made; the marks they replaced.
  std::vector<Read> entries_;
  std::vector<Read> making_;
  std::vector<Mark> marks_;
  std::int64_t open_count_ = 0;
};

}  // namespace

void check_definition_order(const Node* tree) {
  OrderChecker checker;
  checker.run(tree);
}

}  // namespace ombrel
