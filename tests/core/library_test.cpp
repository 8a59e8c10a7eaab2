/*
 * Exercises the runtime library, from counters and lists through sorting, strings and number
 * formatting to trees and container classes. Each test opens a Session, builds its inputs and
 * compares many results through show, so that the expected value reads as printed text. Pointer
 * comparisons and eq_p appear where the point is sharing or copying rather than contents. Fatal
 * paths go through ends_with_fatal, which captures the output of the failing call and checks both
 * report and exit status. Sorting is compared with a small recursive model, and trees with an
 * invariant checker.
 */
#include "core/library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using Int = std::int64_t;
using IntList = List<Int>;

IntList ints(std::initializer_list<Int> xs) { return list_from(std::vector<Int>(xs)); }

List<std::string_view> strs(std::initializer_list<std::string_view> xs) {
  return list_from(std::vector<std::string_view>(xs));
}

template <class T>
std::string show(const T& x) { return to_printed_string(x); }

// A run of `body` ends with the fatal report of `object` (error1's when `message` is given) and the
// object's exit status.
::testing::AssertionResult ends_with_fatal(const std::function<void()>& body, const std::string& message,
                                           const std::string& object, int status) {
  // The body returns nothing to the console itself, so the captured output is the fatal report
  // alone and can be compared whole.
  testing::Outcome r = testing::outcome_of([&](Console&) { body(); });
  const std::string want = testing::fatal_text(message, object);
  if (r.out == want && r.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << ::testing::PrintToString(r.out) << " with status " << r.status
                                       << ", want " << ::testing::PrintToString(want) << " with status " << status;
}
std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// ---- Counter -------------------------------------------------------------------------------------------

TEST(Counter, HandsOutConsecutiveValuesPerCounter) {
  Session session;
  Counter* c = make_counter(0);
  Counter* d = make_counter(5);
  // get leaves the counter as it is, so two calls agree; inc returns the value from before the
  // step, which is why the first inc on a counter made with 0 gives 0 and get gives 3 after three
  // of them. Stepping c leaves d at 5.
  EXPECT_EQ(d->get(), 5);
  EXPECT_EQ(d->get(), 5);
  EXPECT_EQ(c->inc(), 0);
  EXPECT_EQ(c->inc(), 1);
  EXPECT_EQ(c->inc(), 2);
  EXPECT_EQ(c->get(), 3);
  EXPECT_EQ(d->inc(), 5);
  EXPECT_EQ(c->get(), 3);
}

// ---- Association lists and maybe -----------------------------------------------------------------------

TEST(Alist, ShadowingLookupAndWalks) {
  Session session;
  const Symbol* a = intern("a");
  const Symbol* b = intern("b");
  Alist<const Symbol*, Int> empty = nullptr;
  EXPECT_FALSE(alist_lookup(empty, a));
  EXPECT_EQ(alist_length(empty), 0);
  EXPECT_EQ(alist_to_keys(empty), nullptr);
  int calls = 0;
  alist_iterate([&](const Symbol*, Int) { ++calls; }, empty);
  EXPECT_EQ(calls, 0);

  // The innermost entry is the oldest. The outer a hides the inner one from lookup, but both stay
  // in the list, so the keys, the length and the walk below still count a twice.
  auto al = alist_entry(a, Int{1}, alist_entry(b, Int{3}, alist_entry(a, Int{2}, empty)));
  EXPECT_EQ(alist_lookup(al, a), Maybe<Int>(1));
  EXPECT_EQ(alist_lookup(al, b), Maybe<Int>(3));
  EXPECT_FALSE(alist_lookup(al, intern("c")));
  EXPECT_EQ(alist_get(al, b, "unused"), 3);
  EXPECT_EQ(show(alist_to_keys(al)), "(a b a)");
  EXPECT_EQ(alist_length(al), 3);
  std::string seen;
  alist_iterate([&](const Symbol* k, Int v) { seen += std::string(k->name) + std::to_string(v) + " "; }, al);
  EXPECT_EQ(seen, "a1 b3 a2 ");
  // An entry prints as u1 with key, value and the remaining list; the empty list prints as <u0>.
  EXPECT_EQ(show(al), "{u1 a 1 {u1 b 3 {u1 a 2 <u0>}}}");
}

TEST(Alist, KeysCompareByIdentity) {
  Session session;
  // Two copies with the same bytes but separate storage. Only the copy used as the key finds the
  // entry, so a caller must keep the same string to look it up again.
  std::string_view k1 = copy_cstring("key"), k2 = copy_cstring("key");
  auto al = alist_entry(k1, Int{1}, Alist<std::string_view, Int>{nullptr});
  EXPECT_EQ(alist_lookup(al, k1), Maybe<Int>(1));
  EXPECT_FALSE(alist_lookup(al, k2));
  auto chars = alist_entry(Char{'x'}, Int{7}, Alist<Char, Int>{nullptr});
  // Characters have no such storage: a second Char with the same code matches.
  EXPECT_EQ(alist_lookup(chars, Char{'x'}), Maybe<Int>(7));
}

TEST(Alist, GetOfMissingKeyEndsTheRunWithTheKey) {
  Session session;
  auto al = alist_entry(intern("list"), Int{1}, Alist<const Symbol*, Int>{nullptr});
  // The report shows the key that was looked up, tree, and not the list that was searched.
  EXPECT_TRUE(ends_with_fatal([&] { alist_get(al, intern("tree"), "no such datatype"); }, "no such datatype", "tree", 1));
}

TEST(Maybe, PrintsAsTheDatatype) {
  Session session;
  EXPECT_EQ(show(Maybe<Int>(4)), "{u0 4}");
  EXPECT_EQ(show(Maybe<Int>()), "<u1>");
  EXPECT_EQ(printed(Maybe<Int>()).status, 22);
}

// ---- List access ---------------------------------------------------------------------------------------

TEST(ListAccess, FailureTexts) {
  Session session;
  IntList abc = ints({1, 2, 3});
  IntList abcd = ints({1, 2, 3, 4});
  // The text tells which step failed. Slicing four elements from 5 runs out while skipping, hence
  // cdr, even when start equals end; slicing from 2 to 5 skips well but finds only two of the
  // three elements to take, hence car. nth and index_eq share one message, for a negative index
  // and a missing element too.
  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[] { car(IntList{}); }, "car"},
      {[] { cdr(IntList{}); }, "cdr"},
      {[] { last(IntList{}); }, "last"},
      {[&] { nth(abc, 3); }, "list index out of range"},
      {[&] { nth(abc, -1); }, "list index out of range"},
      {[] { nth(IntList{}, 0); }, "list index out of range"},
      {[&] { index_eq(Int{9}, abc); }, "list index out of range"},
      {[&] { slice(abcd, 5, 6); }, "cdr"},
      {[&] { slice(abcd, 5, 5); }, "cdr"},
      {[&] { slice(abcd, 2, 5); }, "car"},
  };
  for (const auto& c : cases) EXPECT_TRUE(ends_with_fatal(c.call, "", in_quotes(c.text), 1)) << c.text;
}

TEST(ListAccess, ResultsAndSharing) {
  Session session;
  IntList l = ints({1, 2, 3});
  IntList four = ints({4});
  IntList r = reverse_onto(l, four);
  EXPECT_EQ(show(r), "(3 2 1 4)");
  // The second list is not copied: the cell after the reversed elements is four itself, and with
  // nothing to reverse the result is four.
  EXPECT_EQ(r->tail->tail->tail, four);
  EXPECT_EQ(reverse_onto(IntList{}, four), four);
  EXPECT_EQ(car(l), 1);
  EXPECT_EQ(cdr(l), l->tail);
  EXPECT_EQ(last(l), 3);
  EXPECT_EQ(last(four), 4);
  EXPECT_EQ(nth(l, 0), 1);
  EXPECT_EQ(nth(l, 2), 3);
  EXPECT_EQ(index_eq(Int{3}, l), 2);
  EXPECT_TRUE(member_eq_p(Int{2}, l));
  EXPECT_FALSE(member_eq_p(Int{5}, l));

  IntList twice = ints({1, 2, 3, 2});
  IntList removed = remove_eq(Int{2}, twice);
  EXPECT_EQ(show(removed), "(1 3 2)");
  // Only the first 2 goes. The cells before it are copied and the rest is shared, so the result
  // continues in the original third cell and the later 2 survives.
  EXPECT_EQ(removed->tail, twice->tail->tail);
  IntList none = remove_eq(Int{5}, l);
  EXPECT_EQ(show(none), "(1 2 3)");
  // With no match the walk reaches the end, having copied each cell: equal contents, new list.
  // Removing the head copies nothing and gives the original tail.
  EXPECT_NE(none, l);
  EXPECT_EQ(remove_eq(Int{1}, l), l->tail);

  EXPECT_EQ(show(range(3)), "(0 1 2)");
  EXPECT_EQ(range(0), nullptr);
  // A count below zero is treated like zero and gives the empty list, here and for n_of.
  EXPECT_EQ(range(-4), nullptr);
  EXPECT_EQ(show(n_of(3, intern("x"))), "(x x x)");
  EXPECT_EQ(n_of(0, Int{1}), nullptr);
  EXPECT_EQ(n_of(-2, Int{1}), nullptr);
  EXPECT_EQ(pair_to_first(Pair<Int, IntList>{7, l}), 7);
  EXPECT_EQ(pair_to_second(Pair<Int, IntList>{7, l}), l);
}

TEST(ListAccess, MemberCallsPredicateWithElementFirst) {
  Session session;
  std::string calls;
  auto greater = [&](Int e, Int x) {
    calls += "(" + std::to_string(e) + "," + std::to_string(x) + ")";
    return e > x;
  };
  EXPECT_TRUE(member_p(Int{2}, ints({1, 2, 3}), greater));
  // The predicate gets the list element first and the searched value second. Since 1 > 2 and 2 > 2
  // fail, the search goes on until 3 > 2 holds; swapped arguments would have stopped at once on 2
  // > 1.
  EXPECT_EQ(calls, "(1,2)(2,2)(3,2)");
  calls.clear();
  EXPECT_FALSE(member_p(Int{3}, ints({1, 2, 3}), greater));
  EXPECT_FALSE(member_p(Int{3}, IntList{}, greater));
  // The empty list adds no call, so these three all come from the search that failed.
  EXPECT_EQ(calls, "(1,3)(2,3)(3,3)");
}

TEST(ListAccess, Slice) {
  Session session;
  IntList l = ints({1, 2, 3, 4});
  // A negative start counts as 0, and start 4 on four elements is still allowed because skipping
  // ends exactly at the end. With start beyond end the result is empty without any skipping, so 9
  // to 1 does not fail although 9 is far past the end.
  struct Case {
    Int start, end;
    std::string want;
  } cases[] = {{1, 3, "(2 3)"}, {3, 1, "()"}, {-2, 2, "(1 2)"}, {2, 2, "()"}, {0, 4, "(1 2 3 4)"}, {4, 4, "()"},
               {9, 1, "()"}};
  for (const auto& c : cases) EXPECT_EQ(show(slice(l, c.start, c.end)), c.want) << c.start << " " << c.end;
  // Even a slice over the whole list is a copy.
  EXPECT_NE(slice(l, 0, 4), l);
}

// ---- Higher-order walks --------------------------------------------------------------------------------

TEST(HigherOrder, MapFilterAndForEachOrder) {
  Session session;
  std::string seen;
  auto rec = [&](Int x) {
    seen += std::to_string(x);
    return x * 10;
  };
  EXPECT_EQ(map(rec, IntList{}), nullptr);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(show(map(rec, ints({1, 2, 3}))), "(10 20 30)");
  // The log shows that the function is applied from front to back, which matters for functions
  // with side effects.
  EXPECT_EQ(seen, "123");

  IntList l = ints({1, 2});
  IntList all = filter([](Int) { return true; }, l);
  EXPECT_EQ(show(all), "(1 2)");
  // Keeping each element still builds a new list; the input is not handed back.
  EXPECT_NE(all, l);
  EXPECT_EQ(show(filter([](Int x) { return x % 2 == 1; }, ints({1, 2, 3, 4, 5}))), "(1 3 5)");

  seen.clear();
  for_each([&](Int x) { seen += std::to_string(x); }, ints({3, 1, 2}));
  EXPECT_EQ(seen, "312");
}

TEST(HigherOrder, TwoListWalksAndTheirMismatchReports) {
  Session session;
  auto plus = [](Int a, Int b) { return a + b; };
  EXPECT_EQ(show(map2(plus, ints({1, 2}), ints({10, 20}))), "(11 22)");
  EXPECT_EQ(map2(plus, IntList{}, IntList{}), nullptr);

  int calls = 0;
  auto counting = [&](Int a, Int b) {
    ++calls;
    return a + b;
  };
  // The walk applies the function to pairs until one list runs out and reports what is left of
  // both: after 1+10 and 2+20 that is (3) and (). The lengths are not compared beforehand, so two
  // calls have already happened.
  EXPECT_TRUE(ends_with_fatal([&] { map2(counting, ints({1, 2, 3}), ints({10, 20})); }, "map2: unequal-length lists",
                              "{u1 (3) ()}", 1));
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_TRUE(ends_with_fatal([&] { map2(counting, IntList{}, ints({5})); }, "map2: unequal-length lists",
                              "{u1 () (5)}", 1));
  EXPECT_EQ(calls, 0);

  std::string seen;
  auto rec2 = [&](Int a, Int b) { seen += std::to_string(a) + std::to_string(b) + " "; };
  for_each2(rec2, ints({1, 2}), ints({3, 4}));
  EXPECT_EQ(seen, "13 24 ");
  seen.clear();
  // Here the report carries the message as a string, without the leftover lists. The first pair
  // has been visited before it comes.
  EXPECT_TRUE(ends_with_fatal([&] { for_each2(rec2, ints({1}), ints({1, 2})); }, "",
                              in_quotes("for-each2: unequal-length lists"), 1));
  EXPECT_EQ(seen, "11 ");

  auto same = [](Int a, Int b) { return a == b; };
  // 2 == 3 fails at the second pair, which decides the answer before the extra 4 is noticed. Only
  // when the pairs so far all agree, as below, does the difference in length become fatal.
  EXPECT_FALSE(every2_p(same, ints({1, 2}), ints({1, 3, 4})));
  EXPECT_TRUE(every2_p(same, IntList{}, IntList{}));
  EXPECT_TRUE(every2_p(same, ints({1, 2}), ints({1, 2})));
  EXPECT_TRUE(ends_with_fatal([&] { every2_p(same, ints({1, 2}), ints({1, 2, 3})); }, "",
                              in_quotes("every2?: unequal-length lists"), 1));
  EXPECT_TRUE(ends_with_fatal([&] { every2_p(same, IntList{}, ints({1})); }, "",
                              in_quotes("every2?: unequal-length lists"), 1));
}

TEST(HigherOrder, FoldOrders) {
  Session session;
  auto kons = [](Int x, IntList acc) { return cons(x, acc); };
  // fold conses 1 first and 3 last, so the list comes out reversed; foldr starts from the far end
  // and keeps the order.
  EXPECT_EQ(show(fold(kons, IntList{}, ints({1, 2, 3}))), "(3 2 1)");
  EXPECT_EQ(show(foldr(kons, IntList{}, ints({1, 2, 3}))), "(1 2 3)");
  std::string seen;
  foldr(
      [&](Int x, Int acc) {
        seen += std::to_string(x);
        return acc - x;
      },
      Int{0}, ints({1, 2, 3}));
  // The function really runs from the last element to the first, so its side effects come in that
  // order too.
  EXPECT_EQ(seen, "321");
  // Non-commutative: (1 - (2 - (3 - 0))) against ((3 - (2 - (1 - 0)))).
  auto minus = [](Int x, Int acc) { return x - acc; };
  EXPECT_EQ(foldr(minus, Int{0}, ints({1, 2, 3})), 2);
  EXPECT_EQ(fold(minus, Int{0}, ints({1, 2, 3})), 2);
  // Three elements give 2 both ways and cannot tell the folds apart. Four can: fold makes 4 - 2 =
  // 2, while foldr makes 1 - (2 - (3 - 4)) = -2.
  EXPECT_EQ(fold(minus, Int{0}, ints({1, 2, 3, 4})), 2);
  EXPECT_EQ(foldr(minus, Int{0}, ints({1, 2, 3, 4})), -2);
  EXPECT_EQ(foldr(minus, Int{7}, IntList{}), 7);
}

TEST(HigherOrder, SomeAndEveryStopEarly) {
  Session session;
  std::string seen;
  auto is2 = [&](Int x) {
    seen += std::to_string(x);
    return x == 2;
  };
  EXPECT_FALSE(some_p(is2, IntList{}));
  EXPECT_TRUE(every_p(is2, IntList{}));
  EXPECT_TRUE(some_p(is2, ints({1, 2, 3})));
  // The search ends at the first 2, so 3 is never passed to the predicate. every_p likewise ends
  // at its first failure, giving 21 below.
  EXPECT_EQ(seen, "12");
  seen.clear();
  EXPECT_FALSE(every_p(is2, ints({2, 1, 2})));
  EXPECT_EQ(seen, "21");
  seen.clear();
  EXPECT_FALSE(some_p(is2, ints({1, 3})));
  EXPECT_TRUE(every_p(is2, ints({2, 2})));
}

TEST(HigherOrder, PackComparesWithFirstOfRun) {
  Session session;
  auto eq = [](Int a, Int b) { return a == b; };
  // Not a transitive relation, which makes the choice of partner visible. For 1 2 3, 3 is compared
  // with 1, the first of the run, and 3 - 1 = 2 starts a new run; compared with its neighbour 2 it
  // would have joined.
  auto close = [](Int a, Int b) { return a - b < 2; };
  struct Case {
    IntList l;
    std::function<bool(Int, Int)> p;
    std::string want;
  } cases[] = {
      {ints({1, 1, 2, 2, 2, 3}), eq, "((1 1) (2 2 2) (3))"},
      {ints({1, 2, 3}), close, "((1 2) (3))"},
      {ints({1, 2, 3, 4, 5}), close, "((1 2) (3 4) (5))"},
      {IntList{}, eq, "()"},
      {ints({4}), eq, "((4))"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(pack(c.l, c.p)), c.want);
  std::string calls;
  pack(ints({5, 6, 9}), [&](Int e, Int first) {
    calls += std::to_string(e) + std::to_string(first) + " ";
    return e - first < 2;
  });
  // The new element comes first and the first of its run second: 6 against 5, then 9 against 5
  // rather than 6. The 5 that opens the run is not compared at all.
  EXPECT_EQ(calls, "65 95 ");
}

// ---- Sort ----------------------------------------------------------------------------------------------

// The merge sort as a recursive list program: halve into even and odd positions, sort the first half,
// then the second, merge preferring the first half's head when the ordering holds.
using Keyed = Pair<Int, Int>;  // key, then a tag that tells equal keys apart
using KeyedList = List<Keyed>;
using KeyedOrd = std::function<bool(const Keyed&, const Keyed&)>;

// The first list's head is passed first and wins whenever ord holds, so on equal keys the ordering
// decides which side goes first. The recursion goes one level per element taken, which is fine for
// the few hundred used here.
KeyedList model_merge(KeyedList a, KeyedList b, const KeyedOrd& ord) {
  if (!a) return b;
  if (!b) return a;
  if (ord(a->head, b->head)) return cons(a->head, model_merge(a->tail, b, ord));
  return cons(b->head, model_merge(a, b->tail, ord));
}
// Splits by swapping the halves of the tail at each step. For (1 2 3) the tail gives (2) and (3);
// putting 1 before the second half and swapping gives (1 3) and (2), the even and odd positions.
Pair<KeyedList, KeyedList> model_halve(KeyedList l) {
  if (!l) return {nullptr, nullptr};
  if (!l->tail) return {l, nullptr};
  auto [a, b] = model_halve(l->tail);
  return {cons(l->head, b), a};
}
// The halves are sorted in separate statements because the order in which C++ evaluates function
// arguments is unspecified, and the test compares the exact sequence of ordering calls.
KeyedList model_sort(KeyedList l, const KeyedOrd& ord) {
  if (!l || !l->tail) return l;
  auto [a, b] = model_halve(l);
  KeyedList sa = model_sort(a, ord);
  KeyedList sb = model_sort(b, ord);
  return model_merge(sa, sb, ord);
}

TEST(Sort, OrdersAndTies) {
  Session session;
  auto lt = [](Int a, Int b) { return a < b; };
  auto gt = [](Int a, Int b) { return a > b; };
  EXPECT_EQ(show(sort(lt, ints({3, 1, 2}))), "(1 2 3)");
  EXPECT_EQ(show(sort(gt, ints({3, 1, 2}))), "(3 2 1)");
  IntList one = ints({9});
  EXPECT_EQ(sort(lt, one), one);
  EXPECT_EQ(sort(lt, IntList{}), nullptr);
  // a, b, c that the ordering cannot tell apart.
  List<const Symbol*> abc = list_from(std::vector<const Symbol*>{intern("a"), intern("b"), intern("c")});
  // Traced: the halves are (a c) and (b). An ordering that is false takes the second side first,
  // so (a c) becomes (c a), and b then goes in front of both. With one that is true the first side
  // wins each time, giving (a c b). Equal elements therefore need not keep their input order.
  EXPECT_EQ(show(sort([](const Symbol*, const Symbol*) { return false; }, abc)), "(b c a)");
  EXPECT_EQ(show(sort([](const Symbol*, const Symbol*) { return true; }, abc)), "(a c b)");
}

TEST(Sort, TieOrderAndCallsFollowTheMergeSort) {
  Session session;
  // A fixed seed gives the same lists on each run.
  std::mt19937 rng(7);
  for (int n : {2, 3, 4, 5, 7, 8, 16, 33, 100, 257}) {
    for (bool strict : {true, false}) {
      std::vector<Keyed> v;
      // Only five different keys, so ties are plentiful; the position as tag shows which of the
      // equal elements ended up where.
      for (int i = 0; i < n; ++i) v.push_back({Int(rng() % 5), Int(i)});
      KeyedList l = list_from(v);
      std::string model_calls, calls;
      auto make_ord = [strict](std::string& log) {
        return [strict, &log](const Keyed& a, const Keyed& b) {
          log += std::to_string(a.second) + "<" + std::to_string(b.second) + " ";
          // The two orderings differ only on ties, where the strict one says false and the other
          // true, so both merge choices are covered.
          return strict ? a.first < b.first : a.first <= b.first;
        };
      };
      KeyedList want = model_sort(l, make_ord(model_calls));
      KeyedList got = sort(make_ord(calls), l);
      EXPECT_EQ(show(got), show(want)) << n << (strict ? " strict" : " non-strict");
      // Equal results are not enough: an ordering with side effects can observe its calls, so
      // their number, order and arguments must match the model too.
      EXPECT_EQ(calls, model_calls);
    }
  }
}

// ---- Long lists: every walk iterates, none recurses per element ----------------------------------------

TEST(LongLists, NoRecursionPerElement) {
  Session session;
  // Long enough that a stack frame per element would be expected to exhaust an ordinary stack.
  const Int n = 1'000'000;
  IntList l = range(n);
  EXPECT_EQ(length(map([](Int x) { return x + 1; }, l)), std::size_t(n));
  EXPECT_EQ(length(filter([](Int) { return true; }, l)), std::size_t(n));
  EXPECT_EQ(length(foldr([](Int x, IntList acc) { return cons(x, acc); }, IntList{}, l)), std::size_t(n));
  // The two extremes: a single run holding each element, then a separate run for each.
  EXPECT_EQ(length(pack(l, [](Int, Int) { return true; })), 1u);
  EXPECT_EQ(length(pack(l, [](Int, Int) { return false; })), std::size_t(n));
  // The value to remove is the last one, so the walk has to copy each cell before it.
  EXPECT_EQ(length(remove_eq(n - 1, l)), std::size_t(n - 1));
  EXPECT_EQ(car(sort([](Int a, Int b) { return a > b; }, l)), n - 1);
  EXPECT_EQ(length(slice(l, 1, n)), std::size_t(n - 1));
  EXPECT_EQ(length(map2([](Int a, Int b) { return a + b; }, l, l)), std::size_t(n));
  EXPECT_EQ(length(string_to_list(string_concat(n_of(n, std::string_view("x"))))), std::size_t(n));
  auto al = Alist<Int, Int>{nullptr};
  for (Int i = 0; i < n; ++i) al = alist_entry(i, i, al);
  EXPECT_EQ(alist_length(al), n);
  EXPECT_EQ(length(alist_to_keys(al)), std::size_t(n));
  // Entries nest in the tail, so this value is about a million levels deep. Printing has to
  // survive that, and the cut shows as dots.
  EXPECT_NE(show(al).find("..."), std::string::npos);
}

// ---- Strings -------------------------------------------------------------------------------------------

TEST(Strings, MakingStrings) {
  Session session;
  EXPECT_EQ(substring("abcdef", 2, 4), "cd");
  EXPECT_EQ(substring("abcdef", 3, 3), "");
  EXPECT_EQ(substring("abcdef", 0, 6), "abcdef");
  EXPECT_EQ(char_to_string(Char{'a'}), "a");
  EXPECT_EQ(char_to_string(Char{0}), std::string_view("\0", 1));
  // Only the low byte of the code is used: 0x161 gives 0x61, which is a.
  EXPECT_EQ(char_to_string(Char{0x161}), "a");
  EXPECT_EQ(string_concat(nullptr), "");
  EXPECT_EQ(string_concat(strs({"ab", "", "c"})), "abc");
  EXPECT_EQ(string_join(strs({"x", "y", "z"}), ", "), "x, y, z");
  EXPECT_EQ(string_join(strs({"x", "y", "z"}), ""), "xyz");
  EXPECT_EQ(string_join(nullptr, ", "), "");
  std::string_view only = copy_cstring("only");
  std::string_view joined = string_join(cons(only, List<std::string_view>{}), ", ");
  EXPECT_EQ(joined, "only");
  // Joining one string adds no separator but still makes a new string.
  EXPECT_FALSE(eq_p(joined, only));
}

TEST(Strings, SubstringOutOfRangeIsAFatalError) {
  Session session;
  // The report carries both bounds, start first. The three cases are an end past the length, a
  // negative start and a start beyond the end.
  EXPECT_TRUE(ends_with_fatal([] { substring("abc", 2, 4); }, "substring: range out of bounds", "{u1 2 4}", 1));
  EXPECT_TRUE(ends_with_fatal([] { substring("abc", -1, 1); }, "substring: range out of bounds", "{u1 -1 1}", 1));
  EXPECT_TRUE(ends_with_fatal([] { substring("abc", 2, 1); }, "substring: range out of bounds", "{u1 2 1}", 1));
}

TEST(Strings, Split) {
  Session session;
  struct Case {
    std::string_view s;
    Char c;
    std::string want;
  } cases[] = {
      {"a,b,,c,", Char{','}, "(\"a\" \"b\" \"\" \"c\" \"\")"},
      {"", Char{','}, "(\"\")"},
      {"abc", Char{','}, "(\"abc\")"},
      {",", Char{','}, "(\"\" \"\")"},
      {"a\xff" "b", Char{255}, "(\"a\" \"b\")"},
      {"a\x01" "b", Char{257}, "(\"a\\0x01b\")"},
  };
  // Bytes are compared as unsigned values, so 255 splits at 0xff. The code is not cut to its low
  // byte, so 257 does not split at 0x01. The literals above are written in two parts because a hex
  // escape would otherwise take the b as another digit.
  for (const auto& c : cases) EXPECT_EQ(show(string_split(c.s, c.c)), c.want) << c.s;
  std::string_view abc = copy_cstring("abc");
  // Without a separator the single piece is still a copy.
  EXPECT_FALSE(eq_p(string_split(abc, Char{','})->head, abc));
}

TEST(Strings, CompareIsBytewiseUnsigned) {
  Session session;
  auto sign = [](Int x) { return x < 0 ? -1 : x > 0 ? 1 : 0; };
  struct Case {
    std::string_view a, b;
    Int want;
  } cases[] = {
      {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
      {"", "", 0},        {"abc", "abc", 0}, {"", "a", -1},     {"\xc8", "\x64", 1},
      {"\x64", "\xc8", -1}, {std::string_view("a\0b", 3), std::string_view("a\0c", 3), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(string_compare(c.a, c.b)), c.want) << c.a << " " << c.b;
    EXPECT_EQ(string_lt(c.a, c.b), c.want < 0) << c.a << " " << c.b;
  }
  // The table checks only the sign; where one string begins the other, the exact value is fixed as
  // well.
  EXPECT_EQ(string_compare("ab", "abc"), -1);
  EXPECT_EQ(string_compare("abc", "ab"), 1);
}

TEST(Strings, Find) {
  Session session;
  struct Case {
    std::string_view needle, haystack;
    Int want;
  } cases[] = {
      {"ab", "xaab", 2}, {"aab", "aaab", 1}, {"", "xyz", 0}, {"", "", 0},
      {"xyz", "xy", -1}, {"q", "", -1},      {"b", "abab", 1}, {"abab", "abab", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(string_find(c.needle, c.haystack), c.want) << c.needle << " in " << c.haystack;
}

TEST(Strings, ZeroTerminate) {
  Session session;
  std::string_view ended = copy_cstring("ab");
  ended = string_concat(strs({ended, std::string_view("\0", 1)}));
  // A string that already ends in a zero byte is handed back as it is; otherwise a byte is added,
  // so the length grows by one.
  EXPECT_TRUE(eq_p(zero_terminate(ended), ended));
  EXPECT_EQ(zero_terminate("ab"), std::string_view("ab\0", 3));
  EXPECT_EQ(zero_terminate(""), std::string_view("\0", 1));
}

// ---- Characters, integers, padding --------------------------------------------------------------------

TEST(Formatting, CharacterLists) {
  Session session;
  EXPECT_EQ(list_to_string(nullptr), "");
  List<Char> abc = string_to_list("abc");
  EXPECT_EQ(show(abc), "(#\\a #\\b #\\c)");
  EXPECT_EQ(list_to_string(abc), "abc");
  // As with single characters, the low byte counts: 0x141 gives 0x41, which is A.
  EXPECT_EQ(list_to_string(cons(Char{0x141}, List<Char>{})), "A");
  EXPECT_EQ(string_to_list(""), nullptr);
  // Bytes become codes from 0 to 255; a signed char would give -1 here.
  EXPECT_EQ(string_to_list("\xff")->head.code, 255);
}

TEST(Formatting, IntegersToText) {
  Session session;
  // Minus 2 to the 62nd. The table also goes to the ends of the full 64-bit range.
  const Int min63 = -(Int{1} << 62);
  struct Case {
    Int n;
    std::string_view dec, hex;
  } cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {10, "10", "a"},
      {16, "16", "10"},
      {255, "255", "ff"},
      {1234, "1234", "4d2"},
      {-45, "-45", "-2d"},
      {-26, "-26", "-1a"},
      {min63, "-4611686018427387904", "-4000000000000000"},
      {(Int{1} << 62) - 1, "4611686018427387903", "3fffffffffffffff"},
      {INT64_MIN, "-9223372036854775808", "-8000000000000000"},
      {INT64_MAX, "9223372036854775807", "7fffffffffffffff"},
  };
  for (const auto& c : cases) {
    // Negative numbers are a minus sign and the magnitude, in hex too, not two's complement: -45
    // is -2d. The magnitude of INT64_MIN is 2 to the 63rd, one more than a signed 64-bit integer
    // can hold.
    EXPECT_EQ(int_to_string(c.n), c.dec);
    EXPECT_EQ(int_to_hex_string(c.n), c.hex);
  }
}

TEST(Formatting, Padding) {
  Session session;
  struct Case {
    std::string_view got, want;
  } cases[] = {
      {pad(5, "ab", true), "   ab"}, {pad(5, "ab", false), "ab   "}, {pad(2, "ab", true), "ab"},
      {pad(0, "", false), ""},       {cpad(7, "ab"), "  ab   "},      {cpad(6, "ab"), "  ab  "},
      {cpad(2, "abc"), "abc"},       {cpad(3, "ab"), "ab "},          {cpad(-5, "ab"), "ab"},
      {cpad(1, ""), " "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  std::string_view ab = copy_cstring("ab");
  // A string longer than the width, negative widths included, comes back as the same object, but
  // one that fits exactly is copied.
  EXPECT_TRUE(eq_p(pad(1, ab, true), ab));
  EXPECT_TRUE(eq_p(pad(-3, ab, false), ab));
  EXPECT_FALSE(eq_p(pad(2, ab, true), ab));
  EXPECT_EQ(copy_cstring(""), "");
}

// ---- Red-black tree ------------------------------------------------------------------------------------

bool int_lt(Int a, Int b) { return a < b; }
using IntTree = Tree<Int, Int>;

// Black nodes on every path from t down to an empty tree; -1 when the invariants do not hold.
int black_height(IntTree t) {
  if (!t) return 0;
  if (t->color == TreeColor::Red && (detail::is_red(t->left) || detail::is_red(t->right))) return -1;
  // Order is checked only between a node and its direct children; the tests of the key lists cover
  // order across the whole tree.
  if (t->left && !(t->left->key < t->key)) return -1;
  if (t->right && !(t->key < t->right->key)) return -1;
  int l = black_height(t->left), r = black_height(t->right);
  // A failure below spreads upwards: -1 on the left is caught directly, and -1 on the right
  // differs from any valid count on the left.
  if (l < 0 || l != r) return -1;
  return l + (t->color == TreeColor::Black);
}
int tree_depth(IntTree t) { return t ? 1 + std::max(tree_depth(t->left), tree_depth(t->right)) : 0; }

TEST(RedBlackTree, InsertLookupAndPersistence) {
  Session session;
  IntTree empty = nullptr;
  EXPECT_FALSE(tree_member(empty, int_lt, 1));
  EXPECT_EQ(tree_keys(empty), nullptr);
  EXPECT_EQ(tree_values(empty), nullptr);
  int calls = 0;
  tree_inorder([&](Int, Int) { ++calls; }, empty);
  tree_reverse([&](Int, Int) { ++calls; }, empty);
  EXPECT_EQ(calls, 0);

  IntTree one = tree_insert(empty, int_lt, 5, 50);
  // A node prints as tag, left, right, key, value, with <u2> for an empty tree. The tag is the
  // colour, u1 for black and u0 for red; a single node is the root and therefore black.
  EXPECT_EQ(show(one), "{u1 <u2> <u2> 5 50}");

  IntTree t = one;
  for (Int k : {3, 8, 1}) t = tree_insert(t, int_lt, k, k * 10);
  IntTree again = tree_insert(t, int_lt, 3, 999);
  // Inserting a key that is present keeps the old value, 30, and drops the new one without
  // complaint. TreeMap's add, tested further down, makes this a fatal error instead.
  EXPECT_EQ(tree_member(again, int_lt, 3), Maybe<Int>(30));
  EXPECT_EQ(show(tree_keys(again)), "(1 3 5 8)");
  EXPECT_EQ(show(tree_values(again)), "(10 30 50 80)");
  // An insert builds a new tree and leaves the old one usable: one still holds just 5 after all
  // later inserts.
  EXPECT_EQ(show(tree_keys(one)), "(5)");
  EXPECT_FALSE(tree_member(one, int_lt, 3));
  EXPECT_FALSE(tree_member(t, int_lt, 4));

  std::string seen;
  tree_inorder([&](Int k, Int v) { seen += std::to_string(k) + ":" + std::to_string(v) + " "; }, t);
  EXPECT_EQ(seen, "1:10 3:30 5:50 8:80 ");
  seen.clear();
  tree_reverse([&](Int k, Int v) { seen += std::to_string(k) + ":" + std::to_string(v) + " "; }, t);
  EXPECT_EQ(seen, "8:80 5:50 3:30 1:10 ");
}

TEST(RedBlackTree, ShapeFollowsTheBalancingRules) {
  Session session;
  IntTree t = nullptr;
  for (Int k : {1, 2, 3}) t = tree_insert(t, int_lt, k, 0);
  // Inserting 3 puts a red node under the red 2. Rebalancing lifts 2 above 1 and 3 with both of
  // them black, and 2 is black as the root. The 4 added next hangs below a black node, so it stays
  // red and nothing moves.
  EXPECT_EQ(show(t), "{u1 {u1 <u2> <u2> 1 0} {u1 <u2> <u2> 3 0} 2 0}");
  t = tree_insert(t, int_lt, 4, 0);
  EXPECT_EQ(show(t), "{u1 {u1 <u2> <u2> 1 0} {u1 <u2> {u0 <u2> <u2> 4 0} 3 0} 2 0}");
  IntTree d = nullptr;
  for (Int k : {3, 2, 1}) d = tree_insert(d, int_lt, k, 0);
  EXPECT_EQ(show(d), "{u1 {u1 <u2> <u2> 1 0} {u1 <u2> <u2> 3 0} 2 0}");
  IntTree z = nullptr;
  // Here 2 lands between its parent 1 and grandparent 3, the inner case; it must end in the same
  // shape as the straight runs.
  for (Int k : {3, 1, 2}) z = tree_insert(z, int_lt, k, 0);
  EXPECT_EQ(show(z), "{u1 {u1 <u2> <u2> 1 0} {u1 <u2> <u2> 3 0} 2 0}");
}

TEST(RedBlackTree, StaysBalanced) {
  Session session;
  IntTree t = nullptr;
  // Rising keys are the worst input for a plain search tree, which would become a list 1000 deep.
  for (Int k = 1; k <= 1000; ++k) t = tree_insert(t, int_lt, k, -k);
  EXPECT_EQ(t->color, TreeColor::Black);
  EXPECT_GT(black_height(t), 0);
  // A red-black tree of n nodes is at most 2 * log2(n + 1) deep; for 1000 that is about 19.9, so
  // 19.
  EXPECT_LE(tree_depth(t), 19);
  EXPECT_EQ(show(tree_keys(t)), show(range(1001)->tail));
  EXPECT_EQ(tree_member(t, int_lt, 777), Maybe<Int>(-777));

  std::mt19937 rng(3);
  IntTree r = nullptr;
  std::vector<bool> present(5000);
  for (int i = 0; i < 3000; ++i) {
    Int k = rng() % 5000;
    r = tree_insert(r, int_lt, k, k);
    // Random draws repeat, so the expected size is the number of distinct keys marked here and not
    // 3000.
    present[k] = true;
  }
  EXPECT_GT(black_height(r), 0);
  Int count = 0;
  for (bool p : present) count += p;
  EXPECT_EQ(Int(length(tree_keys(r))), count);
}

// ---- Container classes ---------------------------------------------------------------------------------

TEST(ListSetTest, MembershipByIdentity) {
  Session session;
  const Symbol *a = intern("a"), *b = intern("b"), *c = intern("c"), *d = intern("d");
  List<const Symbol*> cd = list_from(std::vector<const Symbol*>{c, d});
  ListSet<const Symbol*>* s = list_set(cd);
  // The set starts from the given list itself, without a copy, and new members go in front of it.
  EXPECT_EQ(s->get(), cd);
  EXPECT_TRUE(s->add(a));
  EXPECT_FALSE(s->add(a));
  // A successful add returns the new list and a refused one returns nothing, so the result serves
  // both as a test and as a value.
  auto added = s->add(b);
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, s->get());
  EXPECT_EQ(show(s->get()), "(b a c d)");
  EXPECT_TRUE(s->in(c));
  EXPECT_FALSE(s->in(intern("e")));

  std::string_view x1 = copy_cstring("x"), x2 = copy_cstring("x");
  ListSet<std::string_view> strings(nullptr);
  strings.add(x1);
  strings.add(x2);
  strings.add(x1);
  // The second string has the same bytes but other storage and counts as a new member; only the
  // repeated x1 is refused.
  EXPECT_EQ(length(strings.get()), 2u);

  ListSet<Int> dups(ints({1, 1}));
  // The starting list is taken as it is, so duplicates in it stay.
  EXPECT_EQ(show(dups.get()), "(1 1)");

  std::string seen;
  s->iterate([&](const Symbol* e) {
    seen += e->name;
    s->add(intern(std::string("new") + std::string(e->name)));
  });
  // The walk covers the list as it was at the start. Members added on the way go in front of it
  // and are not visited, so the loop ends.
  EXPECT_EQ(seen, "bacd");
}

TEST(AlistMapTest, LaterEntriesHideEarlierOnes) {
  Session session;
  const Symbol* k = intern("k");
  AlistMap<const Symbol*, Int>* m = alist_map<const Symbol*, Int>();
  EXPECT_FALSE(m->lookup(k));
  EXPECT_EQ(m->lookup_star(k, 42), 42);
  EXPECT_EQ(m->keys(), nullptr);
  EXPECT_EQ(m->values(), nullptr);
  EXPECT_EQ(m->map([](const Symbol*, Int v) { return v; }), nullptr);
  int calls = 0;
  m->iterate([&](const Symbol*, Int) { ++calls; });
  EXPECT_EQ(calls, 0);

  m->add(k, 1);
  Alist<const Symbol*, Int> after = m->add(k, 2);
  // add returns the whole entry list after the change, and the older entry for k stays in it
  // behind the new one.
  EXPECT_EQ(after, m->entries());
  EXPECT_EQ(m->lookup(k), Maybe<Int>(2));
  EXPECT_EQ(m->lookup_star(k, 42), 2);
  EXPECT_EQ(m->get_error(k, "unused"), 2);
  EXPECT_EQ(show(m->keys()), "(k k)");
  EXPECT_EQ(show(m->values()), "(2 1)");

  m->add(intern("j"), 3);
  std::string seen;
  auto results = m->map([&](const Symbol* key, Int v) {
    seen += key->name;
    m->add(intern("late"), 0);
    return v * 10;
  });
  // Each call adds a late entry, yet the walk sees only the three that existed when it began. The
  // later iterate finds all three of them in front.
  EXPECT_EQ(seen, "jkk");
  EXPECT_EQ(show(results), "(30 20 10)");
  seen.clear();
  m->iterate([&](const Symbol* key, Int v) { seen += std::string(key->name) + std::to_string(v) + " "; });
  EXPECT_EQ(seen, "late0 late0 late0 j3 k2 k1 ");

  EXPECT_TRUE(ends_with_fatal([&] { m->get_error(intern("absent"), "no such type variable"); }, "no such type variable",
                              "absent", 1));
}

TEST(TreeMapTest, OrderedMapWithItsOwnOrdering) {
  Session session;
  auto* m = tree_map<Int, std::string_view>(int_lt);
  // The plus turns the lambda into a plain function pointer, the same kind of argument as int_lt.
  // Each map keeps its own ordering, so the same three entries come out in opposite orders.
  auto* rev = tree_map<Int, std::string_view>(+[](Int a, Int b) { return a > b; });
  EXPECT_FALSE(m->lookup(1));
  EXPECT_EQ(m->lookup_star(1, "none"), "none");
  EXPECT_EQ(m->keys(), nullptr);
  EXPECT_EQ(m->values(), nullptr);
  EXPECT_EQ(m->map([](Int k, std::string_view) { return k; }), nullptr);
  int calls = 0;
  m->iterate([&](Int, std::string_view) { ++calls; });
  EXPECT_EQ(calls, 0);

  for (auto [k, v] : {std::pair<Int, std::string_view>{3, "c"}, {1, "a"}, {2, "b"}}) {
    m->add(k, v);
    rev->add(k, v);
  }
  EXPECT_EQ(show(m->keys()), "(1 2 3)");
  EXPECT_EQ(show(m->values()), "(\"a\" \"b\" \"c\")");
  EXPECT_EQ(show(rev->keys()), "(3 2 1)");
  EXPECT_EQ(m->lookup(2), Maybe<std::string_view>("b"));
  EXPECT_EQ(m->lookup_star(9, "none"), "none");
  EXPECT_EQ(m->get_error(3, "unused"), "c");

  std::string seen;
  m->iterate([&](Int k, std::string_view v) {
    seen += std::to_string(k) + std::string(v) + " ";
    if (k == 1) m->add(0, "z");
  });
  // The key 0 is added while the walk stands on 1. The walk continues on the tree it started with,
  // so 0 shows up only in the keys afterwards.
  EXPECT_EQ(seen, "1a 2b 3c ");
  EXPECT_EQ(show(m->keys()), "(0 1 2 3)");
  seen.clear();
  auto results = m->map([&](Int k, std::string_view) {
    seen += std::to_string(k);
    return k * 10;
  });
  // map calls the function from the largest key down, while the results still come out in
  // ascending order. A function with side effects sees the reverse of iterate.
  EXPECT_EQ(seen, "3210");
  EXPECT_EQ(show(results), "(0 10 20 30)");

  Tree<Int, std::string_view> before = m->tree();
  // The exit status follows the reported key, 5 for 2 and 15 for 7, where the symbol keys in these
  // tests give 1. The same value b makes no difference: the key alone decides.
  EXPECT_TRUE(ends_with_fatal([&] { m->add(2, "b"); }, "key already present in map", "2", 5));
  // The refused add leaves the map with the very same tree.
  EXPECT_EQ(m->tree(), before);
  EXPECT_TRUE(ends_with_fatal([&] { m->get_error(7, "no such label"); }, "no such label", "7", 15));
}

TEST(TreeMapTest, SymbolsByIndex) {
  Session session;
  const Symbol* late = intern("aaa");
  TreeMap<const Symbol*, Int> m(symbol_index_lt);
  m.add(late, 1);
  m.add(sym::nil, 2);
  // The order is that of the symbol indices: nil has a lower one than the newly interned aaa,
  // although aaa comes first by spelling.
  EXPECT_EQ(show(m.keys()), "(nil aaa)");
  EXPECT_TRUE(ends_with_fatal([&] { m.add(late, 3); }, "key already present in map", "aaa", 1));
}

TEST(SymbolSetTest, IndexOrderNotAlphabetical) {
  Session session;
  // Interned as c, a, b and added below as b, a, c, so that order of interning, order of adding
  // and alphabet all differ and the result c a b can come only from the first.
  const Symbol* c = intern("c");
  const Symbol* a = intern("a");
  const Symbol* b = intern("b");
  SymbolSet* s = symbol_set();
  EXPECT_EQ(s->get(), nullptr);
  for (const Symbol* x : {b, a, c}) EXPECT_TRUE(s->add(x));
  EXPECT_EQ(show(s->get()), "(c a b)");
  EXPECT_FALSE(s->add(a));
  EXPECT_EQ(show(s->get()), "(c a b)");
  EXPECT_TRUE(s->in(a));
  EXPECT_FALSE(s->in(intern("d")));
  EXPECT_FALSE(s->in(sym::lambda));
  std::string seen;
  s->iterate([&](const Symbol* x) {
    seen += x->name;
    s->add(intern(std::string("z") + std::string(x->name)));
  });
  EXPECT_EQ(seen, "cab");
  // Three members and the three z symbols added during the walk, which visited only the original
  // ones.
  EXPECT_EQ(length(s->get()), 6u);
}

}  // namespace
}  // namespace ombrel
