// The Windows start: the console the program was started in, or a BBS
// caller's socket named by a DOOR32.SYS (comm type 2).
#include "app/program_start.h"

#include <windows.h>
// (after windows.h)
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/door32.h"
#include "app/start_common.h"
#include "app/windows/utf16.h"
#include "console/windows/file_store.h"
#include "console/windows/socket_terminal.h"
#include "console/windows/terminal.h"
#include "forms/menu.h"

namespace vorla {

namespace {

// Makes a new directory for this run under parent (YYYYMMDD-HHMMSS-PID, then
// -2, -3, ... for a name that is taken) and makes it the current directory.
// 0, or the Windows error.
DWORD enter_session_dir(const std::string& parent) {
  const std::wstring wide_parent = utf16_of(parent);
  if (wide_parent.empty()) return ERROR_INVALID_NAME;
  SYSTEMTIME now;
  GetSystemTime(&now);
  char base[64];
  std::snprintf(base, sizeof base, "%04u%02u%02u-%02u%02u%02u-%lu", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond,
                static_cast<unsigned long>(GetCurrentProcessId()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring path = wide_parent;
    path += L'\\';
    path += utf16_of(base);
    if (attempt > 0) {
      path += L'-';
      path += std::to_wstring(attempt + 1);
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      return SetCurrentDirectoryW(path.c_str()) ? 0 : GetLastError();
    }
    const DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) return err;  // a name taken by anything is passed over
  }
  return ERROR_ALREADY_EXISTS;
}

// Enters the session directory the command line asks for, if any; false,
// after saying why, when it cannot be made.
bool enter_asked_session_dir(const CommandLine& options) {
  if (!options.session_dir) return true;
  const DWORD err = enter_session_dir(*options.session_dir);
  if (err == 0) return true;
  tell("cannot make a session directory under " + *options.session_dir + " (error " +
       std::to_string(err) + ")");
  return false;
}

}  // namespace

// Windows hands main the arguments in the ANSI code page, which cannot name
// every path: they are read again from the UTF-16 command line.
std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    if (argc > 1) args.assign(argv + 1, argv + argc);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(utf8_of(wide[i]));
  LocalFree(wide);
  return args;
}

int run_as_asked(const CommandLine& options) {
  Door32 door;
  const bool have_door = options.door32.has_value();
  if (have_door) {
    if (const int refused = take_door32(*options.door32, door); refused != 0) return refused;
  }
  if (options.telnet) {
    tell(
        "--telnet needs a service manager that hands over a connection (inetd, systemd); "
        "on Windows, run it as a DOOR32 door");
    return EXIT_USAGE;
  }

  WindowsClock clock;
  WindowsFileStore files;
  const long idle = options.idle_limit();
  const long minutes = have_door ? door.minutes_left : -1;
  if (have_door && door.comm_type == Door32::Telnet) {
    WindowsSocketTerminal caller(static_cast<uint64_t>(door.handle));
    if (!caller.adopted()) {
      tell(*options.door32 + ": handle " + std::to_string(door.handle) +
           " on line 2 is not an open, connected socket");
      return EXIT_BAD_DROP;
    }
    if (door.emulation == 0) {
      caller.write_out(NEEDS_ANSI, std::char_traits<char>::length(NEEDS_ANSI));
      return 0;
    }
    if (!enter_asked_session_dir(options)) return EXIT_CANT_CREATE;
    return run_on(caller, clock, files, idle, minutes, false);
  }
  if (have_door && door.emulation == 0) {
    std::fputs(NEEDS_ANSI, stdout);
    return 0;
  }
  if (!enter_asked_session_dir(options)) return EXIT_CANT_CREATE;
  WindowsTerminal terminal;
  return run_on(terminal, clock, files, idle, minutes, false);
}

}  // namespace vorla
