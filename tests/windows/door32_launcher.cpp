// Starts a program as a Windows BBS starts a DOOR32 door: with a connected
// socket it inherits and a drop file naming that socket's handle.
//
//   door32_launcher PORT TEMPLATE DROPFILE PROGRAM [ARGS...]
//
// Connects to 127.0.0.1:PORT (the test's side plays the caller), writes
// DROPFILE as TEMPLATE with its second line replaced by the handle, runs
// PROGRAM ARGS with handle inheritance, and exits with its exit code.
#include <winsock2.h>  // includes windows.h, which must not come first

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int fail(const char* what, unsigned long code) {
  std::fprintf(stderr, "door32_launcher: %s failed (%lu)\n", what, code);
  return 120;
}

std::string read_file(const char* name) {
  std::string text;
  if (FILE* f = std::fopen(name, "rb")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The drop file with its second line (the handle) replaced.
std::string with_handle(const std::string& drop, unsigned long long handle) {
  const size_t first = drop.find('\n');
  if (first == std::string::npos) return drop;
  const size_t second = drop.find('\n', first + 1);
  const size_t end = second == std::string::npos ? drop.size() : second;
  const bool crlf = end > 0 && drop[end - 1] == '\r';
  return drop.substr(0, first + 1) + std::to_string(handle) + (crlf ? "\r" : "") + drop.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: door32_launcher PORT TEMPLATE DROPFILE PROGRAM [ARGS...]\n");
    return 64;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fail("WSAStartup", 0);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return fail("socket", WSAGetLastError());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail("connect", WSAGetLastError());
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail("SetHandleInformation", GetLastError());

  const std::string drop = with_handle(read_file(argv[2]), static_cast<unsigned long long>(s));
  FILE* out = std::fopen(argv[3], "wb");
  if (!out || std::fwrite(drop.data(), 1, drop.size(), out) != drop.size() || std::fclose(out))
    return fail("writing the drop file", 0);

  std::string command;
  for (int i = 4; i < argc; ++i) {
    if (i > 4) command += ' ';
    command += '"';
    command += argv[i];
    command += '"';
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi))
    return fail("CreateProcess", GetLastError());
  closesocket(s);  // the door holds the connection now
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
