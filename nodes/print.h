// The node listing: one line per node in preorder, id, size and flags right-aligned in columns of 6, 5
// and 5, then the depth as indentation and the kind with its fields and type.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/console.h"
#include "nodes/node.h"

namespace ombrel {

// Base 2, most significant digit first, "" for 0.
std::string_view flags_repr(std::int64_t n);

// "\n" before every line, one "\n" after the last.
void pp_node(Console& console, const Node* node);
std::string pp_node_text(const Node* node);

}  // namespace ombrel
