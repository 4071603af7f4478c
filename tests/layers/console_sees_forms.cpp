// Compiled as part of the console layer, this must fail: the console sees
// nothing of the program above it.
#include "console/console.h"
#include "forms/menu.h"
