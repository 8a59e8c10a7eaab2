// Symbols are unique per name and compare by identity. The 94 static symbols that the compiler's own code
// names exist before any run and carry the indices 0..93; every other symbol is made by a run's table
// and numbered from 94 in order of creation.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace ombrel {

struct Symbol {
  std::string_view name;
  std::int64_t index;
};

#define OMBREL_STATIC_SYMBOLS(X)                                                                 \
  X(false_, "false") X(true_, "true") X(bool_, "bool") X(nil, "nil") X(list, "list") X(t, "t")     \
  X(symbol, "symbol") X(cons, "cons") X(ellipsis, "...") X(string, "string")                      \
  X(arrow, "arrow") X(int_, "int") X(cset, "%cset") X(cget, "%cget") X(exit, "%exit")             \
  X(callocate, "%callocate") X(ensure_heap, "%ensure-heap") X(record_set, "%record-set")          \
  X(record_get, "%record-get") X(array_set, "%array-set")                                         \
  X(array_ref, "%array-ref") X(make_vector, "%make-vector") X(nvget, "%nvget") X(dtcon, "%dtcon") \
  X(vector, "vector") X(constructor, "constructor") X(buffer, "buffer") X(rset, "%rset")          \
  X(raccess, "%raccess") X(rmake, "%rmake")                                                       \
  X(rextend, "%rextend") X(vcon, "%vcon") X(fatbar, "%fatbar") X(fail, "%fail")                   \
  X(match_error, "%match-error") X(top, "top") X(raw, "raw") X(rsum, "rsum") X(pre, "pre")        \
  X(product, "product")                                                                           \
  X(rproduct, "rproduct") X(rdefault, "rdefault") X(abs, "abs") X(lambda, "lambda") X(if_, "if")  \
  X(set_bang, "set!") X(begin, "begin") X(function, "function") X(vcase, "vcase")                 \
  X(let_splat, "let-splat")                                                                       \
  X(match, "match") X(cinclude, "cinclude") X(cverbatim, "cverbatim") X(nvcase, "%nvcase")        \
  X(cexp, "%%cexp") X(let, "let") X(with, "with") X(else_, "else") X(underscore, "_") X(o, "o")   \
  X(method, "%method") X(to, "->") X(define, "define") X(defmacro, "defmacro")                    \
  X(datatype, "datatype") X(fix, "fix") X(uint8_t_, "uint8_t") X(uint16_t_, "uint16_t")           \
  X(uint32_t_, "uint32_t") X(uint64_t_, "uint64_t")                                               \
  X(int8_t_, "int8_t") X(int16_t_, "int16_t") X(int32_t_, "int32_t") X(int64_t_, "int64_t")       \
  X(qmark, "?") X(char_, "char") X(undefined, "undefined") X(ptr, "ptr") X(cstring, "cstring")    \
  X(struct_, "struct")                                                                            \
  X(continuation, "continuation") X(moo, "moo") X(rlabel, "rlabel") X(let_subst, "let_subst")     \
  X(letrec, "letrec") X(literal, "literal") X(quote, "quote") X(dot, ".") X(record, "record")     \
  X(variable, "variable")                                                                         \
  X(string_eq, "string=?") X(eq_p, "eq?") X(include, "include") X(comma, "comma")

namespace static_symbol {
enum Index : int {
#define OMBREL_X(id, text) id,
  OMBREL_STATIC_SYMBOLS(OMBREL_X)
#undef OMBREL_X
  count
};
}  // namespace static_symbol

inline const Symbol kStaticSymbols[static_symbol::count] = {
#define OMBREL_X(id, text) {text, static_symbol::id},
    OMBREL_STATIC_SYMBOLS(OMBREL_X)
#undef OMBREL_X
};

// sym::lambda and friends: the static symbol objects themselves.
namespace sym {
#define OMBREL_X(id, text) inline constexpr const Symbol* id = &kStaticSymbols[static_symbol::id];
OMBREL_STATIC_SYMBOLS(OMBREL_X)
#undef OMBREL_X
}  // namespace sym

class Arena;

// One run's table: the static symbols, then every symbol the run creates. A name's hash is kept with
// its symbol and extends to the name with a suffix, so the inliner's names, which grow a suffix per
// copy, are found and made without hashing their whole text again.
class SymbolTable {
 public:
  explicit SymbolTable(Arena& arena);
  // Returns the symbol of that name, creating and numbering it when it is new.
  const Symbol* intern(std::string_view name);
  // Never creates: nullptr when no symbol has that name.
  const Symbol* find(std::string_view name) const;
  // intern and find of base's name followed by suffix; base is a symbol of this table.
  const Symbol* intern_suffixed(const Symbol* base, std::string_view suffix);
  const Symbol* find_suffixed(const Symbol* base, std::string_view suffix) const;
  // The number of symbols interned so far (the index the next new symbol gets).
  std::int64_t counter() const { return counter_; }

 private:
  struct Key {
    std::string_view head, tail;  // the name is head followed by tail
    std::uint64_t hash;
  };
  // The slot holding the key's symbol, or the empty slot where it would go.
  std::size_t slot_of(const Key& key) const;
  const Symbol* lookup(const Key& key) const;
  const Symbol* add(const Key& key, std::size_t slot);
  Key suffixed(const Symbol* base, std::string_view suffix) const;
  void grow();

  Arena& arena_;
  // By symbol index: the symbol and the hash of its name.
  struct Entry {
    const Symbol* symbol;
    std::uint64_t hash;
  };
  std::vector<Entry> entries_;
  // Open addressing: an index into entries_, or -1 for an empty slot; never more than half full.
  std::vector<std::int64_t> slots_;
  std::int64_t counter_ = 0;
};

// Orders by name, bytewise.
inline bool symbol_lt(const Symbol* a, const Symbol* b) { return a->name < b->name; }
// Orders by age.
inline bool symbol_index_lt(const Symbol* a, const Symbol* b) { return a->index < b->index; }

}  // namespace ombrel
