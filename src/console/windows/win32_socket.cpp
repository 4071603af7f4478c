#include "console/windows/win32_socket.h"

#include <winsock2.h>  // before windows.h, which it includes

namespace vorla {

Win32Socket::~Win32Socket() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  if (event_ != nullptr) WSACloseEvent(event_);
  if (wake_ != nullptr) CloseHandle(wake_);
  if (started_) WSACleanup();
}

bool Win32Socket::adopt(uint64_t handle) {
  WSADATA wsa;
  if (!started_) {
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    started_ = true;
  }
  SOCKET inherited = static_cast<SOCKET>(handle);
  // A socket made into one of this process's own: some WinSock layers (wine's
  // among them) only know the sockets a process made or duplicated itself.
  // Where that fails, the inherited handle serves as it is.
  WSAPROTOCOL_INFOW info;
  SOCKET own = INVALID_SOCKET;
  if (WSADuplicateSocketW(inherited, GetCurrentProcessId(), &info) == 0)
    own = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                     WSA_FLAG_OVERLAPPED);
  if (own != INVALID_SOCKET) {
    closesocket(inherited);
  } else {
    own = inherited;
  }
  sockaddr_storage peer;
  int len = sizeof peer;
  if (getpeername(own, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  socket_ = own;
  event_ = WSACreateEvent();
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event_ == WSA_INVALID_EVENT || wake_ == nullptr) return false;
  // Non-blocking from here on: the event says when to read or write again.
  if (WSAEventSelect(socket_, event_, FD_READ | FD_WRITE | FD_CLOSE) != 0) return false;
  readable_ = true;  // whatever came before the events were chosen
  return true;
}

void Win32Socket::wake() {
  if (wake_ != nullptr) SetEvent(wake_);
}

uint64_t Win32Socket::now_ms() { return GetTickCount64(); }

long Win32Socket::read_some(uint8_t* buffer, size_t n) {
  if (socket_ == INVALID_SOCKET) return 0;
  const int chunk = static_cast<int>(n > 65536 ? 65536 : n);
  const int got = recv(socket_, reinterpret_cast<char*>(buffer), chunk, 0);
  if (got > 0) return got;
  if (got == 0) return 0;  // the caller closed the connection
  if (WSAGetLastError() == WSAEWOULDBLOCK) {
    readable_ = false;  // FD_READ comes again with the next bytes
    return closed_ ? 0 : -1;
  }
  return 0;  // reset, or otherwise broken: the caller is gone
}

long Win32Socket::write_some(const char* data, size_t n) {
  if (socket_ == INVALID_SOCKET || broken_) return -1;
  const int chunk = static_cast<int>(n > 65536 ? 65536 : n);
  const int sent = send(socket_, data, chunk, 0);
  if (sent >= 0) return sent;
  if (WSAGetLastError() == WSAEWOULDBLOCK) {
    writable_ = false;  // FD_WRITE comes when there is room again
    return 0;
  }
  return -1;  // closed or reset
}

unsigned Win32Socket::wait(bool for_read, bool for_write, int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    unsigned ready = 0;
    if (for_read && (readable_ || closed_)) ready |= READABLE;
    if (for_write && (writable_ || broken_)) ready |= WRITABLE;
    if (ready != 0) return ready;
    DWORD left = INFINITE;
    if (timeout_ms >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeout_ms)) return 0;
      left = static_cast<DWORD>(static_cast<ULONGLONG>(timeout_ms) - spent);
    }
    HANDLE handles[3] = {event_, wake_, also_};
    const DWORD woke = WaitForMultipleObjects(also_ != nullptr ? 3 : 2, handles, FALSE, left);
    if (woke == WAIT_TIMEOUT) return 0;
    if (woke == WAIT_OBJECT_0 + 1 || woke == WAIT_OBJECT_0 + 2) return WOKEN;
    WSANETWORKEVENTS events;
    if (woke == WAIT_FAILED || WSAEnumNetworkEvents(socket_, event_, &events) != 0) {
      closed_ = true;  // the socket is unusable: as good as closed
      broken_ = true;
      continue;
    }
    if (events.lNetworkEvents & FD_READ) readable_ = true;
    if (events.lNetworkEvents & FD_WRITE) writable_ = true;
    if (events.lNetworkEvents & FD_CLOSE) closed_ = true;
  }
}

}  // namespace vorla
