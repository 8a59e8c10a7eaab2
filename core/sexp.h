// The S-expression datatype that the reader builds and the front end takes apart, with the record-literal
// field. Alternatives are numbered as the runtime numbers them (the printed form shows the number), and
// every value is an object with identity: passes compare some of them by address.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/list.h"
#include "core/symbol.h"

namespace ombrel {

enum class SexpKind : std::uint8_t {
  List = 0,
  Symbol = 1,
  String = 2,
  Char = 3,
  Bool = 4,
  Int = 5,
  Undefined = 6,
  Vector = 7,
  Record = 8,
  Constructor = 9,
  Attribute = 10,
};

struct Sexp;
struct Field;
using SexpList = List<const Sexp*>;
using FieldList = List<const Field*>;

// Character code of the end-of-file character.
inline constexpr int kEofChar = 257;

struct Sexp {
  SexpKind kind = SexpKind::Undefined;
  std::int64_t number = 0;        // Int: the value; Char: the code; Bool: 0 or 1
  const Symbol* sym = nullptr;    // Symbol; Constructor: the datatype name; Attribute: the name
  const Symbol* sym2 = nullptr;   // Constructor: the alternative name
  const Sexp* object = nullptr;   // Attribute: the object
  std::string_view text;          // String: the bytes after escape processing
  SexpList items = nullptr;       // List, Vector
  FieldList fields = nullptr;     // Record

  bool is(SexpKind k) const { return kind == k; }
  bool is_symbol(const Symbol* s) const { return kind == SexpKind::Symbol && sym == s; }
};

struct Field {
  const Symbol* name;
  const Sexp* value;
};

const Sexp* sexp_list(SexpList items);
const Sexp* sexp_symbol(const Symbol* s);
const Sexp* sexp_string(std::string_view text);  // copies the bytes into the run's arena
const Sexp* sexp_char(int code);
const Sexp* sexp_bool(bool b);
const Sexp* sexp_int(std::int64_t n);
const Sexp* sexp_undefined();  // the one undefined value: an immediate, equal to itself by identity
const Sexp* sexp_vector(SexpList items);
const Sexp* sexp_record(FieldList fields);
const Sexp* sexp_constructor(const Symbol* datatype, const Symbol* alternative);
const Sexp* sexp_attribute(const Sexp* object, const Symbol* name);
const Field* field_t(const Symbol* name, const Sexp* value);

// Integers are 63 bits: the value a word holds after (n << 1) | 1.
inline std::int64_t wrap_int(std::uint64_t n) { return static_cast<std::int64_t>(n << 1) >> 1; }

}  // namespace ombrel
