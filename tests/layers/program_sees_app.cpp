// Compiled as part of the program layer, this must fail: the forms see
// nothing of the start above them.
#include "forms/menu.h"
#include "app/command_line.h"
