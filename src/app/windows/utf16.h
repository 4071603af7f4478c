// Text crossing into and out of the Windows API: inside the program, names
// and paths are UTF-8; the API's wide calls take and give UTF-16.
#pragma once

#include <string>

namespace vorla {

// UTF-8 as UTF-16; empty for empty or invalid UTF-8 (or text with a NUL).
std::wstring utf16_of(const std::string& utf8);
// UTF-16 as UTF-8 (a lone surrogate becomes U+FFFD).
std::string utf8_of(const wchar_t* utf16);

}  // namespace vorla
