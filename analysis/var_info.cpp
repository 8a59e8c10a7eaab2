/*
 * Keeps the usage records of a round in a table indexed directly by each symbol's index. Names
 * must be added with add_var or add_vars before vars_get_var or the flag setter is used on them,
 * since a missing entry is an error and not created on demand. The table and its records come from
 * the arena.
 */
#include "analysis/var_info.h"

#include "core/depth_guard.h"
#include "nodes/print.h"

namespace ombrel {

std::string vars_dump(const Context& context) {
  std::string out = "vars = {\n";
  out += "  ";
  out += cpad(6, "refs");
  out += cpad(6, "sets");
  out += cpad(6, "calls");
  out += cpad(6, "mult");
  out += pad(vflag_count + 2, "flags", true);
  out += "  ";
  out += pad(30, "name", false);
  out += '\n';
  // Without a table the dump is still well formed: the header row and the closing brace.
  if (!context.var_info) return out + "}\n";
  context.var_info->iterate(
      [&](const Symbol* name, VarInfo* v) {
        out += "  ";
        for (std::int64_t n : {v->refs, v->sets, v->calls, v->mult}) out += pad(6, int_to_string(n), true);
        out += pad(vflag_count + 2, flags_repr(v->flags), true);
        out += "  ";
        out += pad(30, name->name, false);
        out += '\n';
      });
  out += "}\n";
  return out;
}

VarInfo* vars_get_var(Context& context, const Symbol* name) {
  if (context.var_info)
    if (VarInfo* v = context.var_info->find(name)) return v;
  // The whole table goes along with the error, to show which names were registered. Control must
  // not come back from this call, as there is no record to return.
  error1_after(vars_dump(context), "vars-get-var: no such var", printed(name));
}

// `bit` is a position, not a mask: 3 sets the value 8. Flags already set stay, and the combined
// flags are returned.
std::int64_t vars_set_flag_bang(Context& context, const Symbol* name, int bit) {
  VarInfo* v = vars_get_var(context, name);
  v->flags |= std::int64_t{1} << bit;
  return v->flags;
}

void add_var(const Symbol* name, Context& context) {
  // A reference to the context's pointer, so a table made here is stored in the context.
  VarInfoTable*& table = context.var_info;
  if (!table) table = arena().make<VarInfoTable>();
  // Adding a name again leaves its counts and flags untouched.
  if (table->find(name)) return;
  if (name->index >= table->capacity) {
    // Doubling, so a run of insertions costs linear time in all.
    std::int64_t capacity = table->capacity ? table->capacity : 256;
    while (capacity <= name->index) capacity *= 2;
    auto* slots = static_cast<VarInfoTable::Slot*>(
        arena().allocate(sizeof(VarInfoTable::Slot) * static_cast<std::size_t>(capacity), alignof(VarInfoTable::Slot)));
    // Every new slot is written, the ones past the old capacity with nulls. The records themselves
    // do not move, so VarInfo pointers handed out earlier stay valid across growth.
    for (std::int64_t i = 0; i < capacity; ++i) slots[i] = i < table->capacity ? table->slots[i] : VarInfoTable::Slot{nullptr, nullptr};
    table->slots = slots;
    table->capacity = capacity;
  }
  table->slots[name->index] = {name, arena().make<VarInfo>()};
}

void add_vars(Node* node, Context& context) {
  DepthGuard guard;
  const NodeT* t = node->t;
  // A function brings in its parameters and also its own name, so it has an entry even when no fix
  // or let binds it.
  if (t->is(NodeKind::Function)) {
    for (const Symbol* f : each(t->names)) add_var(f, context);
    add_var(t->name, context);
  } else if (t->is(NodeKind::Let) || t->is(NodeKind::Fix)) {
    for (const Symbol* n : each(t->names)) add_var(n, context);
  }
  for (Node* sub : each(node->subs)) add_vars(sub, context);
}

// Linear search in which the first entry for a label wins; an unknown label is an error.
std::int64_t lookup_label_code(const Symbol* label, const Context& context) {
  for (const auto& entry : each(context.record_labels))
    if (entry.first == label) return entry.second;
  error1("lookup-label-code", label);
}

const Symbol* symbol_add_suffix(const Symbol* s, std::string_view suffix) { return intern_suffixed(s, suffix); }

}  // namespace ombrel
