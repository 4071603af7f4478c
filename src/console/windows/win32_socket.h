// The connected socket a Windows BBS hands to a DOOR32 door (comm type 2),
// as the telnet session's SocketPort: its handle is inherited; the door
// adopts it and talks through it, non-blocking, waiting on its network
// events and on a wake (the node window's Ctrl-C or close).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/socket_port.h"

namespace vorla {

class Win32Socket final : public SocketPort {
 public:
  Win32Socket() = default;
  Win32Socket(const Win32Socket&) = delete;
  Win32Socket& operator=(const Win32Socket&) = delete;
  ~Win32Socket() override;

  // Takes over the inherited handle. False if it is no connected socket.
  bool adopt(uint64_t handle);

  long read_some(uint8_t* buffer, size_t n) override;
  long write_some(const char* data, size_t n) override;
  // Never polls: blocks on the socket's network events and the wakes.
  unsigned wait(bool for_read, bool for_write, int timeout_ms) override;
  uint64_t now_ms() override;

  // Wakes a wait(), from any thread.
  void wake();
  // A wait() also wakes when this event (a HANDLE) is signalled.
  void also_wake_on(void* event) { also_ = event; }

 private:
  uintptr_t socket_ = ~uintptr_t{0};
  void* event_ = nullptr;  // the socket's network events
  void* wake_ = nullptr;
  void* also_ = nullptr;
  bool started_ = false;
  bool readable_ = false;
  bool writable_ = true;
  bool closed_ = false;  // the caller's end of the stream came
  bool broken_ = false;  // the socket can no longer be waited on
};

}  // namespace vorla
