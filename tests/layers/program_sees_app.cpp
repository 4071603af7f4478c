// Compiled as part of the program layer, this must fail: the forms see
// nothing of the start above them. A header of its own layer comes first and
// must be found.
// clang-format off
#include "forms/menu.h"
#include "app/command_line.h"
// clang-format on
