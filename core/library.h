// The library the passes call: list, string and formatting operations, association lists, trees,
// counters and the container classes.
#pragma once
#include "core/containers.h"
#include "core/lists.h"
#include "core/strings.h"
