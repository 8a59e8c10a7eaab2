// Persistent singly linked lists, the shape every pass hands on: a list is a pointer to its first cell,
// nullptr is the empty list, and cells are shared, never changed.
#pragma once
#include <cstddef>
#include <vector>

#include "core/run.h"

namespace ombrel {

template <class T>
struct Cons {
  T head;
  const Cons* tail;
};

template <class T>
using List = const Cons<T>*;

template <class T>
List<T> cons(T head, List<T> tail) {
  return arena().make<Cons<T>>(head, tail);
}

template <class T>
std::size_t length(List<T> l) {
  std::size_t n = 0;
  for (; l; l = l->tail) ++n;
  return n;
}

template <class T>
List<T> reverse(List<T> l, List<T> onto = nullptr) {
  for (; l; l = l->tail) onto = cons(l->head, onto);
  return onto;
}

// Builds a list in order, one element at a time, without recursion.
template <class T>
class ListBuilder {
 public:
  void push(T x) {
    auto* c = arena().make<Cons<T>>(x, nullptr);
    if (last_) const_cast<Cons<T>*>(last_)->tail = c; else first_ = c;
    last_ = c;
  }
  // Ends the list with `rest` instead of the empty list.
  List<T> finish(List<T> rest = nullptr) {
    if (!last_) return rest;
    const_cast<Cons<T>*>(last_)->tail = rest;
    return first_;
  }
  bool empty() const { return first_ == nullptr; }

 private:
  List<T> first_ = nullptr;
  const Cons<T>* last_ = nullptr;
};

template <class T>
List<T> list_from(const std::vector<T>& v) {
  List<T> l = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = cons(*it, l);
  return l;
}

template <class T>
std::vector<T> to_vector(List<T> l) {
  std::vector<T> v;
  for (; l; l = l->tail) v.push_back(l->head);
  return v;
}

// Range-for over a list.
template <class T>
struct ListRange {
  List<T> l;
  struct It {
    List<T> c;
    const T& operator*() const { return c->head; }
    It& operator++() { c = c->tail; return *this; }
    bool operator!=(const It& o) const { return c != o.c; }
  };
  It begin() const { return {l}; }
  It end() const { return {nullptr}; }
};

template <class T>
ListRange<T> each(List<T> l) { return {l}; }

}  // namespace ombrel
