// Compiled as part of the console layer, this must fail: the console sees
// nothing of the program above it. A header of its own layer comes first and
// must be found.
// clang-format off
#include "console/console.h"
#include "forms/menu.h"
// clang-format on
