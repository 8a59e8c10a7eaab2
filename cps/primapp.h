// The primitive-application case of the dispatcher: buffer stores with their type carrier, record
// field access with the record's signature, constructor allocation marks, fatbar regions, record
// literals (with the record type table) and polymorphic-variant construction.
#pragma once
#include "cps/cps.h"

namespace ombrel {

const Insn* c_primapp(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k);

// Type codes are one byte: the first record tag that no longer fits.
inline constexpr std::int64_t max_record_types = 54;

}  // namespace ombrel
