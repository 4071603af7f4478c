/*
 * Converts between the program's UTF-8 and the UTF-16 of the Windows wide calls, each way asking
 * the API for the size first, then converting into a buffer of exactly that size.
 */
#include "app/windows/utf16.h"

#include <windows.h>

#include <cstring>

namespace vorla {

std::wstring utf16_of(const std::string& utf8) {
  // The length must fit the API's int count, and an embedded NUL would silently shorten a wide
  // path.
  if (utf8.empty() || utf8.size() > 0x7FFFFFFF || std::memchr(utf8.data(), 0, utf8.size()))
    return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string utf8_of(const wchar_t* utf16) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count includes the terminating NUL, so 1 means empty input and 0 means
  // failure.
  if (n <= 1) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n - 1));
  return utf8;
}

}  // namespace vorla
