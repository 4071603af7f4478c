// Windows system error codes (GetLastError) to the PC's I/O result numbers.
// Plain numbers only, so the table is tested on every system.
#pragma once

#include <cstdint>

namespace vorla {

// What a failed create, write or close reports: access denied 5, file not
// found 2, path not found 3, too many open files 4, invalid handle 6, disk
// full 101, write-protected 150, write fault 160, read fault 161, and
// hardware failure 162 for anything else.
int pc_error_from_windows(uint32_t error);

}  // namespace vorla
