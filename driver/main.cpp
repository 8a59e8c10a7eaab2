#include "core/entry.h"

int main() { return 0; }
