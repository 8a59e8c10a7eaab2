#include "front/reader.h"
