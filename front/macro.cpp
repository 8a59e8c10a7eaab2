#include "front/macro.h"
