#include "core/library.h"
