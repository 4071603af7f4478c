// The DOOR32 socket on Windows (or wine): a loopback connection made in the
// test, its server end adopted as a BBS's inherited socket would be.
#include "console/windows/win32_socket.h"

#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h, which it includes

#include <string>
#include <thread>
#include <vector>

#include "console/windows/loopback_caller.h"

namespace vorla {
namespace {

class Win32SocketTest : public LoopbackCallerTest {
 protected:
  std::string door_reads(Win32Socket& door) {
    std::string got;
    uint8_t buf[64];
    long r;
    while ((r = door.read_some(buf, sizeof buf)) > 0) got.append(reinterpret_cast<char*>(buf), r);
    return got;
  }
  static bool readable(Win32Socket& door, int timeout_ms) {
    return (door.wait(true, false, timeout_ms) & SocketPort::READABLE) != 0;
  }
};

TEST_F(Win32SocketTest, BytesGoBothWaysUnchanged) {
  Win32Socket door;
  ASSERT_TRUE(door.adopt(door_end_));
  const std::string out = std::string("\xFF\xFF\x1B[1;1H\xDB\x00", 9);
  ASSERT_EQ(door.write_some(out.data(), out.size()), static_cast<long>(out.size()));
  EXPECT_EQ(caller_reads(out.size()), out);

  EXPECT_TRUE(readable(door, 0));  // nothing yet: a read says so
  uint8_t b;
  EXPECT_EQ(door.read_some(&b, 1), -1);
  EXPECT_EQ(door.wait(true, false, 0), 0u);
  std::thread typist([this] { send(caller_, "\xFF\xF4\r\n", 4, 0); });
  EXPECT_TRUE(readable(door, -1));
  typist.join();
  std::string in;
  while (in.size() < 4 && readable(door, 5000)) in += door_reads(door);
  EXPECT_EQ(in, "\xFF\xF4\r\n");
}

TEST_F(Win32SocketTest, TheCallersCloseIsSeen) {
  Win32Socket door;
  ASSERT_TRUE(door.adopt(door_end_));
  send(caller_, "bye", 3, 0);
  closesocket(caller_);
  caller_ = INVALID_SOCKET;
  std::string in;
  long r = -1;
  uint8_t buf[16];
  while (readable(door, 5000) && (r = door.read_some(buf, sizeof buf)) != 0)
    if (r > 0) in.append(reinterpret_cast<char*>(buf), r);
  EXPECT_EQ(in, "bye");  // what came before the close is still read
  EXPECT_EQ(r, 0);
}

TEST_F(Win32SocketTest, AWakeCutsAWaitShort) {
  Win32Socket door;
  ASSERT_TRUE(door.adopt(door_end_));
  uint8_t b;
  EXPECT_EQ(door.read_some(&b, 1), -1);
  std::thread waker([&door] { door.wake(); });
  EXPECT_EQ(door.wait(true, false, -1), SocketPort::WOKEN);
  waker.join();
}

// A caller that reads nothing: once its window is full a write takes
// nothing, and a wait for room runs out instead of spinning.
TEST_F(Win32SocketTest, AFullWindowTakesNothing) {
  Win32Socket door;
  ASSERT_TRUE(door.adopt(door_end_));
  const std::vector<char> block(1 << 16, 'x');
  long taken = 1;
  for (int i = 0; i < 4096 && taken > 0; ++i) taken = door.write_some(block.data(), block.size());
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(door.wait(false, true, 100), 0u);
}

TEST_F(Win32SocketTest, OnlyAConnectedSocketIsTaken) {
  Win32Socket not_a_socket;
  HANDLE file = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(not_a_socket.adopt(reinterpret_cast<uintptr_t>(file)));
  Win32Socket unconnected;
  EXPECT_FALSE(unconnected.adopt(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
  closesocket(door_end_);
}

}  // namespace
}  // namespace vorla
