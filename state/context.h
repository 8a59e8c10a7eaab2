// The compiler context: the one record through which the passes of a run hand tables to each other,
// with the options of the command line and the register allocator. Made once per run, right after the
// usage check; the passes fill it in pipeline order and the C file is written from what it holds.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/library.h"
#include "state/globals.h"
#include "front/macro.h"

namespace ombrel {

// Defined by the passes that build them, each in its own folder's header.
struct Datatype;  // form transformer
struct Node;      // node tree
struct Literal;   // node tree: an entry of the literal pool
struct VarInfo;   // optimiser: a variable's usage record
struct VarInfoTable;  // optimiser: name to usage record, walked by symbol index
struct DependencyGraph;  // dependency analysis: each recursively bound name, and `top`, to what it names

struct Options {
  std::string_view extra_c_flags;  // the word after "-f"
  bool no_compile = false;         // "-c"
  bool optimise = false;           // "-O"
  bool verbose = false;            // "-v"
};

// Hands out register numbers. It does not remember which registers are live: the caller names them in
// every call, so the same live list always yields the same number.
class RegisterAllocator {
 public:
  // The smallest number from 0 up that is not in `live`.
  std::int64_t allocate(List<std::int64_t> live);
  // The highest number handed out so far, -1 when none was.
  std::int64_t get_max() const { return max_; }

 private:
  std::int64_t max_ = -1;
  std::vector<bool> taken_;  // scratch for allocate, all false between calls
};

// (record label, code), codes 0, 1, 2, ... in order of registration.
using RecordLabelTable = List<Pair<const Symbol*, std::int64_t>>;
// (sorted label list, tag), tags 0, 1, 2, ... in order of first use.
using RecordTypeTable = List<Pair<List<const Symbol*>, std::int64_t>>;

// Tables newest first, as their fillers add to the front.
struct Context {
  List<std::string_view> c_includes = nullptr;                 // 1: header names of cinclude forms
  List<std::string_view> c_verbatims = nullptr;                // 2: texts of cverbatim forms
  Alist<const Symbol*, const Datatype*> datatypes = nullptr;   // 3
  DependencyGraph* dependency_graph = nullptr;                  // 4: none until the first build
  Tree<const Symbol*, Node*> functions = nullptr;              // 5: by symbol_index_lt
  RecordLabelTable record_labels = nullptr;                    // 6
  Tree<std::int64_t, std::int64_t> literal_index_map = nullptr;  // 7: literal node id to pool index
  List<const Literal*> literal_pool = nullptr;                 // 8: a literal's index is the count before it
  Alist<const Symbol*, const Macro*> macros = nullptr;         // 9
  Options options;                                             // 10
  RecordTypeTable record_types = nullptr;                      // 11
  RegisterAllocator registers;                                 // 12
  List<List<const Symbol*>> components = nullptr;              // 13: set once by the pipeline
  std::string_view prelude_path = "self/selfmac.scm";          // 14
  Alist<const Symbol*, std::int64_t> symbol_literals = nullptr;  // 15: symbol to its pool index
  Alist<const Symbol*, std::int64_t> variant_labels = nullptr;   // 16: label to its number
  VarInfoTable* var_info = nullptr;                            // 17: empty when null
  // 18: every label a %vcon of the program as written builds, before the optimiser; a case label in
  // here but not in 16 lost its only construction to the optimiser, so no value carries it.
  List<const Symbol*> built_variant_labels = nullptr;
};

}  // namespace ombrel
