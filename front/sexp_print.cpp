#include "front/sexp_print.h"
