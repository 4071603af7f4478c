// The connected socket a Windows BBS hands to a DOOR32 door (comm type 2):
// its handle is inherited; the door adopts it and talks through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorla {

class Win32Socket {
 public:
  enum class Woken : uint8_t {
    Readable,  // read() will not block (bytes, or the caller's close)
    Timeout,
    Woken,  // wake() was called (the break handler)
  };

  // stall_limit_ms: how long a write may make no progress before the caller
  // counts as gone.
  explicit Win32Socket(int stall_limit_ms = 60000) : stall_limit_ms_(stall_limit_ms) {}
  Win32Socket(const Win32Socket&) = delete;
  Win32Socket& operator=(const Win32Socket&) = delete;
  ~Win32Socket();

  // Takes over the inherited handle. False if it is no connected socket.
  bool adopt(uint64_t handle);

  // Sends all of it. False once the caller is gone: the connection closed or
  // reset, or the stall limit passed without any progress.
  bool write(const char* data, size_t n);

  // Blocks until read() will not block, wake() is called, or timeout_ms has
  // passed (-1: no limit, 0: just look). Never polls.
  Woken wait(int timeout_ms);

  // Bytes read (> 0); 0 when the caller has closed the connection or it was
  // reset; -1 when nothing is there yet.
  long read(uint8_t* buffer, size_t n);

  // Wakes a wait(), from any thread.
  void wake();
  // A wait() also wakes when this event (a HANDLE) is signalled.
  void also_wake_on(void* event) { also_ = event; }

 private:
  int stall_limit_ms_;
  uintptr_t socket_ = ~uintptr_t{0};
  void* event_ = nullptr;  // the socket's network events
  void* wake_ = nullptr;
  void* also_ = nullptr;
  bool started_ = false;
  bool readable_ = false;
  bool closed_ = false;
};

}  // namespace vorla
