// A loopback connection for the DOOR32 socket tests on Windows (or wine):
// its server end stands for the socket a BBS hands its door, its client end
// for the caller.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h, which it includes

#include <cstddef>
#include <string>

namespace vorla {

class LoopbackCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(caller_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    door_end_ = accept(listener, nullptr, nullptr);
    ASSERT_NE(door_end_, INVALID_SOCKET);
    closesocket(listener);
  }
  void TearDown() override {
    if (caller_ != INVALID_SOCKET) closesocket(caller_);
    WSACleanup();
  }

  // What the caller receives, until n bytes or the connection's end.
  std::string caller_reads(size_t n) {
    std::string got;
    char buf[256];
    while (got.size() < n) {
      const int r = recv(caller_, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

  SOCKET caller_ = INVALID_SOCKET;
  SOCKET door_end_ = INVALID_SOCKET;  // adopted (and closed) by the door
};

}  // namespace vorla
