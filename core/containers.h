// The library's tables: counters, association lists, the persistent red-black tree, and the four
// container classes built on them (list set, association-list map, tree map, symbol set).
//
// Association lists and trees are persistent values (nullptr is the empty one); containers are objects
// with identity that change by replacing their state, so passes share them by pointer. Iteration orders
// and failure texts are those the output depends on.
#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/fatal.h"
#include "core/list.h"
#include "core/lists.h"
#include "core/print.h"
#include "core/run.h"
#include "core/symbol.h"

namespace ombrel {

// ---- Counter -----------------------------------------------------------------------------------------

// Hands out consecutive integers: inc answers the current value, then adds one.
class Counter {
 public:
  explicit Counter(std::int64_t n) : value_(n) {}
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  std::int64_t inc() { return value_++; }
  std::int64_t get() const { return value_; }

 private:
  std::int64_t value_;
};

// A counter in the run's arena, shared by whoever holds the pointer.
inline Counter* make_counter(std::int64_t n) { return arena().make<Counter>(n); }

// ---- Association lists -------------------------------------------------------------------------------
// Keys compare by identity (eq_p); a new entry in front shadows older ones of the same key.

template <class K, class V>
struct AlistEntry {
  K key;
  V value;
  const AlistEntry* rest;
};

template <class K, class V>
using Alist = const AlistEntry<K, V>*;

template <class K, class V>
Alist<K, V> alist_entry(K key, V value, Alist<K, V> rest) {
  return arena().make<AlistEntry<K, V>>(key, value, rest);
}

template <class K, class V>
Maybe<V> alist_lookup(Alist<K, V> a, const std::type_identity_t<K>& key) {
  for (; a; a = a->rest)
    if (eq_p(a->key, key)) return a->value;
  return {};
}

template <class K, class V>
V alist_get(Alist<K, V> a, const std::type_identity_t<K>& key, std::string_view message) {
  for (; a; a = a->rest)
    if (eq_p(a->key, key)) return a->value;
  error1(message, key);
}

// Every entry from the front, shadowed ones included; p gets key, then value.
template <class P, class K, class V>
void alist_iterate(P p, Alist<K, V> a) {
  for (; a; a = a->rest) p(a->key, a->value);
}

template <class K, class V>
List<K> alist_to_keys(Alist<K, V> a) {
  ListBuilder<K> b;
  for (; a; a = a->rest) b.push(a->key);
  return b.finish();
}

template <class K, class V>
std::int64_t alist_length(Alist<K, V> a) {
  std::int64_t n = 0;
  for (; a; a = a->rest) ++n;
  return n;
}

// Range-for over the entries: for (const auto& e : each(a)) ... e.key, e.value.
template <class K, class V>
struct AlistRange {
  Alist<K, V> a;
  struct It {
    Alist<K, V> c;
    const AlistEntry<K, V>& operator*() const { return *c; }
    It& operator++() { c = c->rest; return *this; }
    bool operator!=(const It& o) const { return c != o.c; }
  };
  It begin() const { return {a}; }
  It end() const { return {nullptr}; }
};

template <class K, class V>
AlistRange<K, V> each(Alist<K, V> a) { return {a}; }

// Prints as the runtime's datatype: {u1 key value rest}, the end <u0>. Nested one level per entry, so a
// long list is cut with "..." at the printer's depth limit.
template <class K, class V>
void dump(Printer& p, Alist<K, V> a, int depth) {
  int open = 0;
  for (;; a = a->rest, ++depth) {
    if (depth > kMaxPrintDepth) {
      p.put("...");
      break;
    }
    if (!a) {
      dump(p, Tag{0}, depth);
      break;
    }
    p.put("{u1 ");
    dump(p, a->key, depth + 1);
    p.put(' ');
    dump(p, a->value, depth + 1);
    p.put(' ');
    ++open;
  }
  for (; open > 0; --open) p.put('}');
}
template <class K, class V>
int exit_status_of(Alist<K, V> a) { return a ? 1 : 22; }

// ---- Red-black tree ----------------------------------------------------------------------------------
// Persistent; the ordering is not stored but passed to every operation that compares keys, and must be
// the same for one tree. ordering(a, b) holds when a sorts strictly before b; a key is present when
// neither sorts before the other.

enum class TreeColor : std::uint8_t { Red = 0, Black = 1 };

template <class K, class V>
struct TreeNode {
  TreeColor color;
  const TreeNode* left;
  const TreeNode* right;
  K key;
  V value;
};

template <class K, class V>
using Tree = const TreeNode<K, V>*;

namespace detail {

template <class K, class V>
bool is_red(Tree<K, V> t) { return t && t->color == TreeColor::Red; }

template <class K, class V>
Tree<K, V> tree_node(TreeColor c, Tree<K, V> l, Tree<K, V> r, const K& k, const V& v) {
  return arena().make<TreeNode<K, V>>(c, l, r, k, v);
}

// The black node `n` with its left subtree replaced by L.
template <class K, class V>
Tree<K, V> balance_left(Tree<K, V> n, Tree<K, V> L) {
  constexpr TreeColor R = TreeColor::Red, B = TreeColor::Black;
  if (is_red(L) && is_red(L->left)) {
    Tree<K, V> a = L->left;
    return tree_node(R, tree_node(B, a->left, a->right, a->key, a->value), tree_node(B, L->right, n->right, n->key, n->value),
                     L->key, L->value);
  }
  if (is_red(L) && is_red(L->right)) {
    Tree<K, V> b = L->right;
    return tree_node(R, tree_node(B, L->left, b->left, L->key, L->value), tree_node(B, b->right, n->right, n->key, n->value),
                     b->key, b->value);
  }
  return tree_node(B, L, n->right, n->key, n->value);
}

// The black node `n` with its right subtree replaced by Rt.
template <class K, class V>
Tree<K, V> balance_right(Tree<K, V> n, Tree<K, V> Rt) {
  constexpr TreeColor R = TreeColor::Red, B = TreeColor::Black;
  if (is_red(Rt) && is_red(Rt->left)) {
    Tree<K, V> b = Rt->left;
    return tree_node(R, tree_node(B, n->left, b->left, n->key, n->value), tree_node(B, b->right, Rt->right, Rt->key, Rt->value),
                     b->key, b->value);
  }
  if (is_red(Rt) && is_red(Rt->right)) {
    Tree<K, V> c = Rt->right;
    return tree_node(R, tree_node(B, n->left, Rt->left, n->key, n->value), tree_node(B, c->left, c->right, c->key, c->value),
                     Rt->key, Rt->value);
  }
  return tree_node(B, n->left, Rt, n->key, n->value);
}

// Rebuilds the search path; recursion is as deep as the tree (logarithmic). A key already present keeps
// its value, and the path comes back as it was.
template <class K, class V, class Ord>
Tree<K, V> tree_ins(Tree<K, V> t, Ord& ordering, const K& key, const V& value) {
  if (!t) return tree_node<K, V>(TreeColor::Red, nullptr, nullptr, key, value);
  const bool red = t->color == TreeColor::Red;
  if (ordering(key, t->key)) {
    Tree<K, V> l = tree_ins(t->left, ordering, key, value);
    if (l == t->left) return t;
    return red ? tree_node(TreeColor::Red, l, t->right, t->key, t->value) : balance_left(t, l);
  }
  if (ordering(t->key, key)) {
    Tree<K, V> r = tree_ins(t->right, ordering, key, value);
    if (r == t->right) return t;
    return red ? tree_node(TreeColor::Red, t->left, r, t->key, t->value) : balance_right(t, r);
  }
  return t;
}

template <class F, class K, class V>
void tree_inorder_walk(F& f, Tree<K, V> t) {
  for (; t; t = t->right) {
    tree_inorder_walk(f, t->left);
    f(t->key, t->value);
  }
}

template <class F, class K, class V>
void tree_reverse_walk(F& f, Tree<K, V> t) {
  for (; t; t = t->left) {
    tree_reverse_walk(f, t->right);
    f(t->key, t->value);
  }
}

}  // namespace detail

// The new root, black; the old root still holds the old contents.
template <class K, class V, class Ord>
Tree<K, V> tree_insert(Tree<K, V> root, Ord ordering, const std::type_identity_t<K>& key,
                       const std::type_identity_t<V>& value) {
  Tree<K, V> t = detail::tree_ins(root, ordering, key, value);
  if (t->color == TreeColor::Red) return detail::tree_node(TreeColor::Black, t->left, t->right, t->key, t->value);
  return t;
}

template <class K, class V, class Ord>
Maybe<V> tree_member(Tree<K, V> t, Ord ordering, const std::type_identity_t<K>& key) {
  while (t) {
    if (ordering(key, t->key)) {
      t = t->left;
    } else if (ordering(t->key, key)) {
      t = t->right;
    } else {
      return t->value;
    }
  }
  return {};
}

// f(key, value) once per entry, ascending.
template <class F, class K, class V>
void tree_inorder(F f, Tree<K, V> t) { detail::tree_inorder_walk(f, t); }

// f(key, value) once per entry, descending.
template <class F, class K, class V>
void tree_reverse(F f, Tree<K, V> t) { detail::tree_reverse_walk(f, t); }

template <class K, class V>
List<K> tree_keys(Tree<K, V> t) {
  List<K> l = nullptr;
  tree_reverse([&](const K& k, const V&) { l = cons(k, l); }, t);
  return l;
}

template <class K, class V>
List<V> tree_values(Tree<K, V> t) {
  List<V> l = nullptr;
  tree_reverse([&](const K&, const V& v) { l = cons(v, l); }, t);
  return l;
}

// Prints as the runtime's datatype: red {u0 left right key value}, black {u1 ...}, empty <u2>.
template <class K, class V>
void dump(Printer& p, Tree<K, V> t, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  if (!t) return dump(p, Tag{2}, depth);
  dump_user_object(p, t->color == TreeColor::Red ? 0 : 1, depth, t->left, t->right, t->key, t->value);
}
template <class K, class V>
int exit_status_of(Tree<K, V> t) { return t ? 1 : 22; }

// ---- List set ----------------------------------------------------------------------------------------
// A small set by identity: the elements added, most recent first, in front of the initial list.

template <class T>
class ListSet {
 public:
  // The initial list is taken as it is: no copy, no test for duplicates.
  explicit ListSet(List<T> initial) : list_(initial) {}

  bool in(const T& x) const { return member_eq_p(x, list_); }
  // The new list when x was added; nothing when it was already there.
  Maybe<List<T>> add(const T& x) {
    if (in(x)) return {};
    list_ = cons(x, list_);
    return list_;
  }
  List<T> get() const { return list_; }
  // Over the elements as they are when it starts.
  template <class F>
  void iterate(F f) const {
    ombrel::for_each(f, list_);
  }

 private:
  List<T> list_;
};

template <class T>
ListSet<T>* list_set(List<T> initial) { return arena().make<ListSet<T>>(initial); }

// ---- Association-list map ----------------------------------------------------------------------------
// Keys by identity; a later add hides an earlier one for lookup, but both stay for the walks, which go
// most recent first.

template <class K, class V>
class AlistMap {
 public:
  Alist<K, V> add(const K& key, const V& value) { return alist_ = alist_entry(key, value, alist_); }
  Maybe<V> lookup(const K& key) const { return alist_lookup(alist_, key); }
  V lookup_star(const K& key, const V& fallback) const {
    Maybe<V> m = lookup(key);
    return m ? *m : fallback;
  }
  V get_error(const K& key, std::string_view message) const {
    Maybe<V> m = lookup(key);
    if (!m) error1(message, key);
    return *m;
  }
  template <class F>
  void iterate(F f) const {
    alist_iterate(f, alist_);
  }
  template <class F>
  auto map(F f) const {
    using R = std::decay_t<std::invoke_result_t<F&, const K&, const V&>>;
    ListBuilder<R> b;
    for (Alist<K, V> a = alist_; a; a = a->rest) b.push(f(a->key, a->value));
    return b.finish();
  }
  List<K> keys() const { return alist_to_keys(alist_); }
  List<V> values() const {
    ListBuilder<V> b;
    for (Alist<K, V> a = alist_; a; a = a->rest) b.push(a->value);
    return b.finish();
  }
  Alist<K, V> entries() const { return alist_; }

 private:
  Alist<K, V> alist_ = nullptr;
};

template <class K, class V>
AlistMap<K, V>* alist_map() { return arena().make<AlistMap<K, V>>(); }

// ---- Tree map ----------------------------------------------------------------------------------------
// Ordered by the ordering it was made with; adding a key twice is a fatal error.

template <class K, class V, class Ord = bool (*)(K, K)>
class TreeMap {
 public:
  explicit TreeMap(Ord cmp) : cmp_(cmp) {}

  Tree<K, V> add(const K& key, const V& value) {
    if (tree_member(tree_, cmp_, key)) error1("key already present in map", key);
    return tree_ = tree_insert(tree_, cmp_, key, value);
  }
  Maybe<V> lookup(const K& key) const { return tree_member(tree_, cmp_, key); }
  V lookup_star(const K& key, const V& fallback) const {
    Maybe<V> m = tree_member(tree_, cmp_, key);
    return m ? *m : fallback;
  }
  V get_error(const K& key, std::string_view message) const {
    Maybe<V> m = tree_member(tree_, cmp_, key);
    if (!m) error1(message, key);
    return *m;
  }
  // f(key, value), ascending, over the entries as they are when it starts.
  template <class F>
  void iterate(F f) const {
    tree_inorder(f, tree_);
  }
  // The results in ascending key order; f itself is called in descending key order.
  template <class F>
  auto map(F f) const {
    using R = std::decay_t<std::invoke_result_t<F&, const K&, const V&>>;
    List<R> l = nullptr;
    tree_reverse([&](const K& k, const V& v) { l = cons(R(f(k, v)), l); }, tree_);
    return l;
  }
  List<K> keys() const { return tree_keys(tree_); }
  List<V> values() const { return tree_values(tree_); }
  Tree<K, V> tree() const { return tree_; }

 private:
  Ord cmp_;
  Tree<K, V> tree_ = nullptr;
};

template <class K, class V, class Ord>
TreeMap<K, V, Ord>* tree_map(Ord cmp) { return arena().make<TreeMap<K, V, Ord>>(cmp); }

// ---- Symbol set --------------------------------------------------------------------------------------
// Symbols by index: walks go in index order, which is interning order, not alphabetical order.

class SymbolSet {
 public:
  using Entries = Tree<std::int64_t, const Symbol*>;

  bool in(const Symbol* s) const;
  // The new tree when s was added; nothing when it was already there.
  Maybe<Entries> add(const Symbol* s);
  List<const Symbol*> get() const { return tree_values(tree_); }
  template <class F>
  void iterate(F f) const {
    tree_inorder([&](std::int64_t, const Symbol* s) { f(s); }, tree_);
  }

 private:
  Entries tree_ = nullptr;
};

SymbolSet* symbol_set();

}  // namespace ombrel
