#include "front/sexp_equal.h"
