// List operations as the passes use them: access, search, slicing, the higher-order walks and the merge
// sort. The order in which each one calls its function, what it shares and the text it fails with are
// part of the output, so they are fixed here. Every walk iterates over the spine; long lists are fine.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/list.h"
#include "core/print.h"

namespace ombrel {

// Identity of two values, as the runtime compares words: immediates by value, objects by address.
// A string is an object, so two strings with equal bytes at different places are different.
template <class T>
bool eq_p(const T& a, const T& b) { return a == b; }
inline bool eq_p(Char a, Char b) { return a.code == b.code; }
inline bool eq_p(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }

// The result of a lookup that can fail. Prints as the runtime's maybe: {u0 value} or <u1>.
template <class T>
struct Maybe : std::optional<T> {
  using std::optional<T>::optional;
  friend bool operator==(const Maybe& a, const Maybe& b) {
    return static_cast<const std::optional<T>&>(a) == static_cast<const std::optional<T>&>(b);
  }
};

template <class T>
void dump(Printer& p, const Maybe<T>& m, int depth) {
  if (m) return dump_user_object(p, 0, depth, *m);
  dump(p, Tag{1}, depth);
}
template <class T>
int exit_status_of(const Maybe<T>& m) { return m ? 1 : 22; }

template <class A, class B>
A pair_to_first(const Pair<A, B>& p) { return p.first; }
template <class A, class B>
B pair_to_second(const Pair<A, B>& p) { return p.second; }

// ---- Access and search -------------------------------------------------------------------------------

template <class T>
T car(List<T> l) {
  if (!l) error("car");
  return l->head;
}

template <class T>
List<T> cdr(List<T> l) {
  if (!l) error("cdr");
  return l->tail;
}

template <class T>
List<T> reverse_onto(List<T> l, List<T> acc) { return reverse(l, acc); }

template <class T>
T last(List<T> l) {
  if (!l) error("last");
  while (l->tail) l = l->tail;
  return l->head;
}

// p is called with the element first and x second.
template <class T, class P>
bool member_p(const std::type_identity_t<T>& x, List<T> l, P p) {
  for (; l; l = l->tail)
    if (p(l->head, x)) return true;
  return false;
}

template <class T>
bool member_eq_p(const std::type_identity_t<T>& x, List<T> l) {
  for (; l; l = l->tail)
    if (eq_p(l->head, x)) return true;
  return false;
}

// Without the first element identical to x; the cells after it are shared. With no match, a copy.
template <class T>
List<T> remove_eq(const std::type_identity_t<T>& x, List<T> l) {
  ListBuilder<T> b;
  for (; l; l = l->tail) {
    if (eq_p(l->head, x)) return b.finish(l->tail);
    b.push(l->head);
  }
  return b.finish();
}

// A negative n walks off the end and fails like any other position past it.
template <class T>
T nth(List<T> l, std::int64_t n) {
  for (;; l = l->tail, --n) {
    if (!l) error("list index out of range");
    if (n == 0) return l->head;
  }
}

template <class T>
std::int64_t index_eq(const std::type_identity_t<T>& x, List<T> l) {
  for (std::int64_t i = 0; l; l = l->tail, ++i)
    if (eq_p(l->head, x)) return i;
  error("list index out of range");
}

// Positions start to end - 1. A negative start counts as 0; running off the list fails in cdr while
// skipping and in car while taking.
template <class T>
List<T> slice(List<T> l, std::int64_t start, std::int64_t end) {
  if (end - start < 0) return nullptr;
  std::int64_t i = 0;
  for (; i < start; ++i) l = cdr(l);
  ListBuilder<T> b;
  for (; i < end; ++i) {
    b.push(car(l));
    l = cdr(l);
  }
  return b.finish();
}

inline List<std::int64_t> range(std::int64_t n) {
  List<std::int64_t> l = nullptr;
  for (std::int64_t i = n - 1; i >= 0; --i) l = cons(i, l);
  return l;
}

template <class T>
List<T> n_of(std::int64_t n, T x) {
  List<T> l = nullptr;
  for (; n > 0; --n) l = cons(x, l);
  return l;
}

template <class T>
std::vector<T> list_to_vector(List<T> l) { return to_vector(l); }

// ---- Higher-order walks ------------------------------------------------------------------------------
// Functions are called on the elements from first to last (foldr: last to first), each call finished
// before the next. Results are always new cells.

template <class F, class T>
auto map(F f, List<T> l) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  ListBuilder<R> b;
  for (; l; l = l->tail) b.push(f(l->head));
  return b.finish();
}

// A length mismatch is reported with what is left of both lists where the shorter one ended.
template <class F, class A, class B>
auto map2(F f, List<A> l1, List<B> l2) {
  using R = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
  ListBuilder<R> b;
  for (; l1 && l2; l1 = l1->tail, l2 = l2->tail) b.push(f(l1->head, l2->head));
  if (l1 || l2) error1("map2: unequal-length lists", Pair<List<A>, List<B>>{l1, l2});
  return b.finish();
}

template <class P, class T>
List<T> filter(P p, List<T> l) {
  ListBuilder<T> b;
  for (; l; l = l->tail)
    if (p(l->head)) b.push(l->head);
  return b.finish();
}

template <class F, class T>
void for_each(F f, List<T> l) {
  for (; l; l = l->tail) f(l->head);
}

template <class F, class A, class B>
void for_each2(F f, List<A> l1, List<B> l2) {
  for (; l1 && l2; l1 = l1->tail, l2 = l2->tail) f(l1->head, l2->head);
  if (l1 || l2) error("for-each2: unequal-length lists");
}

// acc becomes f(x, acc) for each x from first to last.
template <class F, class Acc, class T>
Acc fold(F f, Acc acc, List<T> l) {
  for (; l; l = l->tail) acc = f(l->head, acc);
  return acc;
}

// f(x1, f(x2, ... f(xn, init))): the innermost call, on the last element, comes first.
template <class F, class Acc, class T>
Acc foldr(F f, Acc init, List<T> l) {
  std::vector<const T*> spine;
  for (; l; l = l->tail) spine.push_back(&l->head);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) init = f(**it, init);
  return init;
}

template <class P, class T>
bool some_p(P p, List<T> l) {
  for (; l; l = l->tail)
    if (p(l->head)) return true;
  return false;
}

template <class P, class T>
bool every_p(P p, List<T> l) {
  for (; l; l = l->tail)
    if (!p(l->head)) return false;
  return true;
}

// A false pair answers false before the lengths are compared.
template <class P, class A, class B>
bool every2_p(P p, List<A> l1, List<B> l2) {
  for (;; l1 = l1->tail, l2 = l2->tail) {
    if (!l1 && !l2) return true;
    if (!l1 || !l2) error("every2?: unequal-length lists");
    if (!p(l1->head, l2->head)) return false;
  }
}

// Cuts l into runs; each element is compared (element first) with the first element of its run,
// not with its neighbour.
template <class T, class P>
List<List<T>> pack(List<T> l, P p) {
  if (!l) return nullptr;
  ListBuilder<List<T>> runs;
  ListBuilder<T> run;
  T first = l->head;
  run.push(first);
  for (l = l->tail; l; l = l->tail) {
    if (p(l->head, first)) {
      run.push(l->head);
    } else {
      runs.push(run.finish());
      run = ListBuilder<T>();
      first = l->head;
      run.push(first);
    }
  }
  runs.push(run.finish());
  return runs.finish();
}

// ---- Sorting -----------------------------------------------------------------------------------------

namespace detail {
// One merge-sort step: the elements at even positions form the first half, those at odd positions the
// second; each half is sorted in that order, then merged taking the first half's head when
// ordering(head of first, head of second) holds. So on a tie under a strict ordering the second half's
// element comes first: the order of ties is this algorithm's, and passes' output depends on it.
template <class T, class Ord>
void merge_sort(std::vector<T>& v, Ord& ordering) {
  const std::size_t n = v.size();
  if (n <= 1) return;
  std::vector<T> a, b;
  a.reserve((n + 1) / 2);
  b.reserve(n / 2);
  for (std::size_t i = 0; i < n; ++i) (i % 2 ? b : a).push_back(v[i]);
  merge_sort(a, ordering);
  merge_sort(b, ordering);
  std::size_t i = 0, j = 0, k = 0;
  while (i < a.size() && j < b.size()) v[k++] = ordering(a[i], b[j]) ? a[i++] : b[j++];
  while (i < a.size()) v[k++] = a[i++];
  while (j < b.size()) v[k++] = b[j++];
}
}  // namespace detail

// ordering(a, b) holds when a must come before b. Lists of fewer than two elements come back as they are.
template <class Ord, class T>
List<T> sort(Ord ordering, List<T> l) {
  if (!l || !l->tail) return l;
  std::vector<T> v = to_vector(l);
  detail::merge_sort(v, ordering);
  return list_from(v);
}

}  // namespace ombrel
