#include "console/windows/file_store.h"

#include <windows.h>

#include <string>

#include "console/io_result.h"
#include "console/windows/win32_console.h"
#include "console/windows/windows_errors.h"

namespace vorla {
namespace {

int last_error() { return pc_error_from_windows(GetLastError()); }

// The UTF-8 name as UTF-16; empty if it is not valid UTF-8.
std::wstring wide_name(const char* name) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// Whether what the handle opened is a plain file on a disk: no link,
// junction or other reparse point, no directory, device or pipe, and no
// file with a second name (a hard link), whose other name is someone
// else's file.
bool plain_file(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return false;
  if ((info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  BY_HANDLE_FILE_INFORMATION file{};
  if (!GetFileInformationByHandle(h, &file)) return false;
  return file.nNumberOfLinks <= 1;
}

}  // namespace

WindowsFileStore::~WindowsFileStore() {
  forget_for_crash(kept_);
  for (void*& h : handles_) {
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
  }
}

int WindowsFileStore::file_create(const char* name, int& handle) {
  int slot = 0;
  while (slot < MAX_OPEN && handles_[slot] != nullptr) ++slot;
  if (slot == MAX_OPEN) return IO_TOO_MANY_OPEN_FILES;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return IO_PATH_NOT_FOUND;  // no such name can exist
  // Opened, not yet emptied: the share mode lets others read but refuses a
  // second writer (another copy starting the same form gets 5 here and leaves
  // this copy's file alone). A link or junction is opened itself, never what
  // it points to, so that it can be refused untouched.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (!plain_file(h)) {
    CloseHandle(h);
    return IO_ACCESS_DENIED;
  }
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h)) {
    const int err = last_error();
    CloseHandle(h);
    return err;
  }
  handles_[slot] = h;
  handle = slot;
  return 0;
}

int WindowsFileStore::file_write(int handle, const uint8_t* data, size_t n, size_t& written) {
  written = 0;
  if (handle < 0 || handle >= MAX_OPEN || handles_[handle] == nullptr) return IO_INVALID_HANDLE;
  while (written < n) {
    const DWORD chunk = static_cast<DWORD>(n - written > 65536 ? 65536 : n - written);
    DWORD done = 0;
    if (!WriteFile(handles_[handle], data + written, chunk, &done, nullptr)) {
      if (written > 0) break;  // what went out counts; the rest fails next time
      return last_error();
    }
    if (done == 0) break;  // nothing more fits: a short write
    written += done;
  }
  return 0;
}

int WindowsFileStore::file_cut(int handle, uint64_t size) {
  if (handle < 0 || handle >= MAX_OPEN || handles_[handle] == nullptr) return IO_INVALID_HANDLE;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handles_[handle], at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handles_[handle]))
    return last_error();
  return 0;
}

int WindowsFileStore::file_close(int handle) {
  if (handle < 0 || handle >= MAX_OPEN || handles_[handle] == nullptr) return IO_INVALID_HANDLE;
  forget_for_crash(handle);  // a crash must never write to a closed handle
  HANDLE h = handles_[handle];
  handles_[handle] = nullptr;
  return CloseHandle(h) ? 0 : last_error();
}

void WindowsFileStore::keep_for_crash(int handle, const uint8_t* lines, size_t n) {
  if (handle < 0 || handle >= MAX_OPEN || handles_[handle] == nullptr || lines == nullptr ||
      n == 0) {
    forget_for_crash(kept_);
    return;
  }
  kept_ = handle;
  Win32Console::prepare_crash_file(handles_[handle], lines, n);
}

void WindowsFileStore::forget_for_crash(int handle) {
  if (handle < 0 || handle != kept_) return;
  kept_ = -1;
  Win32Console::prepare_crash_file(nullptr, nullptr, 0);
}

}  // namespace vorla
