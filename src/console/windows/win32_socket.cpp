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

bool Win32Socket::write(const char* data, size_t n) {
  if (socket_ == INVALID_SOCKET) return false;
  ULONGLONG last_progress = GetTickCount64();
  while (n > 0) {
    const int chunk = static_cast<int>(n > 65536 ? 65536 : n);
    const int sent = send(socket_, data, chunk, 0);
    if (sent > 0) {
      data += sent;
      n -= static_cast<size_t>(sent);
      last_progress = GetTickCount64();
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;  // closed or reset
    const ULONGLONG stalled = GetTickCount64() - last_progress;
    if (stalled >= static_cast<ULONGLONG>(stall_limit_ms_)) return false;
    // Sleep until the socket takes more (FD_WRITE) or the caller goes.
    if (WaitForSingleObject(event_, static_cast<DWORD>(static_cast<ULONGLONG>(stall_limit_ms_) -
                                                       stalled)) == WAIT_FAILED)
      return false;
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(socket_, event_, &events) != 0) return false;
    if (events.lNetworkEvents & FD_READ) readable_ = true;
    if (events.lNetworkEvents & FD_CLOSE) {
      readable_ = true;
      closed_ = true;
      return false;
    }
  }
  return true;
}

Win32Socket::Woken Win32Socket::wait(int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (readable_ || closed_) return Woken::Readable;
    DWORD left = INFINITE;
    if (timeout_ms >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeout_ms)) return Woken::Timeout;
      left = static_cast<DWORD>(static_cast<ULONGLONG>(timeout_ms) - spent);
    }
    HANDLE handles[3] = {event_, wake_, also_};
    const DWORD woke = WaitForMultipleObjects(also_ != nullptr ? 3 : 2, handles, FALSE, left);
    if (woke == WAIT_TIMEOUT) return Woken::Timeout;
    if (woke == WAIT_OBJECT_0 + 1 || woke == WAIT_OBJECT_0 + 2) return Woken::Woken;
    WSANETWORKEVENTS events;
    if (woke == WAIT_FAILED || WSAEnumNetworkEvents(socket_, event_, &events) != 0) {
      closed_ = true;  // the socket is unusable: as good as closed
      continue;
    }
    if (events.lNetworkEvents & FD_READ) readable_ = true;
    if (events.lNetworkEvents & FD_CLOSE) closed_ = true;
  }
}

long Win32Socket::read(uint8_t* buffer, size_t n) {
  if (socket_ == INVALID_SOCKET) return 0;
  const int got = recv(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(n), 0);
  if (got > 0) return got;
  if (got == 0) return 0;  // the caller closed the connection
  if (WSAGetLastError() == WSAEWOULDBLOCK) {
    readable_ = false;
    return closed_ ? 0 : -1;
  }
  return 0;  // reset, or otherwise broken: the caller is gone
}

}  // namespace vorla
