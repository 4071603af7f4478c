// Reading a DOOR32.SYS drop file through the Windows API.
#include <windows.h>

#include <string>

#include "app/door32.h"
#include "app/windows/utf16.h"

namespace vorla {

Door32Read read_door32(const char* path) {
  Door32Read r;
  r.status = Door32Read::Unreadable;
  const std::wstring wide = utf16_of(path);  // the path is UTF-8
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    r.problem = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return r;
  }
  // Only a file on a disk: never a pipe or a device in its place.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    r.problem = "not a regular file";
    return r;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      r.problem = "cannot be read (error " + std::to_string(GetLastError()) + ")";
      CloseHandle(h);
      return r;
    }
    if (got == 0) break;
    text.append(buf, got);
    if (text.size() > DOOR32_MAX_SIZE) break;
  }
  CloseHandle(h);
  return parse_door32(text);
}

}  // namespace vorla
