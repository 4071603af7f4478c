// The POSIX file store on a real directory: what the file system says
// becomes the PC's number.
#include "console/posix/file_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vorla {
namespace {

class PosixFileStoreTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  test::TempDir temp_{"vorla-store"};
  const std::string dir_ = temp_.path().string();
  PosixFileStore store_;
};

TEST_F(PosixFileStoreTest, WritesAndReplacesAFile) {
  std::ofstream(path("T.APP")) << "old answers\r\n";
  int handle = -1;
  ASSERT_EQ(store_.file_create(path("T.APP").c_str(), handle), 0);
  size_t written = 0;
  const uint8_t bytes[] = {'o', 'k', '\r', '\n'};
  EXPECT_EQ(store_.file_write(handle, bytes, sizeof bytes, written), 0);
  EXPECT_EQ(written, sizeof bytes);
  EXPECT_EQ(store_.file_close(handle), 0);
  std::ifstream in(path("T.APP"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ok\r\n");
}

TEST_F(PosixFileStoreTest, FailuresAreThePcNumbers) {
  ASSERT_EQ(::mkdir(path("adir").c_str(), 0755), 0);
  std::ofstream(path("plain")) << "x";
  struct Case {
    std::string name;
    int number;
  };
  for (const Case& c : {Case{path("adir"), 5}, Case{path("missing/T.APP"), 2},
                        Case{path("plain/T.APP"), 3}, Case{path(std::string(300, 'n')), 3}}) {
    int handle = -1;
    EXPECT_EQ(store_.file_create(c.name.c_str(), handle), c.number) << c.name;
  }
  size_t written = 0;
  const uint8_t byte = 'x';
  EXPECT_EQ(store_.file_write(-1, &byte, 1, written), 6);
  EXPECT_EQ(store_.file_close(-1), 6);
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only a regular file is ever opened: a link (to a file or to nothing), a
// FIFO (with or without a reader) or a socket is refused with access denied
// at once, and stays exactly as it was, and so does what a link points at.
TEST_F(PosixFileStoreTest, OnlyARegularFileIsOpenedNeverThroughALink) {
  std::ofstream(path("target")) << "precious";
  ASSERT_EQ(::symlink(path("target").c_str(), path("LINK.APP").c_str()), 0);
  ASSERT_EQ(::symlink(path("nowhere").c_str(), path("DANGLING.APP").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("FIFO.APP").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(path("READ.APP").c_str(), 0666), 0);
  const int reader = ::open(path("READ.APP").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = path("SOCK.APP");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  sock_path.copy(addr.sun_path, sock_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  for (const char* name : {"LINK.APP", "DANGLING.APP", "FIFO.APP", "READ.APP", "SOCK.APP"}) {
    struct stat before {};
    ASSERT_EQ(::lstat(path(name).c_str(), &before), 0);
    int handle = -1;
    EXPECT_EQ(store_.file_create(path(name).c_str(), handle), 5) << name;
    struct stat after {};
    ASSERT_EQ(::lstat(path(name).c_str(), &after), 0) << name;
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(after.st_ino, before.st_ino) << name;
  }
  EXPECT_EQ(contents(path("target")), "precious");
  EXPECT_NE(::access(path("nowhere").c_str(), F_OK), 0) << "a file was made through the link";
  ::close(reader);
  ::close(sock);
}

// A name that is a second name (a hard link) of someone else's file is
// refused as a symbolic link is: neither name's contents change.
TEST_F(PosixFileStoreTest, AHardLinkIsRefusedAndItsOtherFileKept) {
  std::ofstream(path("precious")) << "precious";
  ASSERT_EQ(::link(path("precious").c_str(), path("T.APP").c_str()), 0);
  int handle = -1;
  EXPECT_EQ(store_.file_create(path("T.APP").c_str(), handle), 5);
  EXPECT_EQ(contents(path("precious")), "precious");
  EXPECT_EQ(contents(path("T.APP")), "precious");
}

// A cut takes the file back to its first bytes, and what is written next
// follows them with no gap.
TEST_F(PosixFileStoreTest, ACutFileGoesOnAtItsNewEnd) {
  int handle = -1;
  ASSERT_EQ(store_.file_create(path("T.APP").c_str(), handle), 0);
  size_t written = 0;
  const std::string torn = "one\r\ntw";
  ASSERT_EQ(store_.file_write(handle, reinterpret_cast<const uint8_t*>(torn.data()), torn.size(),
                              written),
            0);
  EXPECT_EQ(store_.file_cut(handle, 5), 0);
  EXPECT_EQ(contents(path("T.APP")), "one\r\n");
  const uint8_t more[] = {'2', '\r', '\n'};
  ASSERT_EQ(store_.file_write(handle, more, sizeof more, written), 0);
  EXPECT_EQ(store_.file_close(handle), 0);
  EXPECT_EQ(contents(path("T.APP")), "one\r\n2\r\n");
  EXPECT_EQ(store_.file_cut(-1, 0), 6);
}

// A file another copy of the program has open for its form is locked: the
// second create is refused and the first one's file keeps its lines. Once it
// is closed, it can be created again.
TEST_F(PosixFileStoreTest, AFileOpenForAFormIsNotTakenBySomeoneElse) {
  int first = -1;
  ASSERT_EQ(store_.file_create(path("T.APP").c_str(), first), 0);
  size_t written = 0;
  const uint8_t line[] = {'J', 'o', '\r', '\n'};
  ASSERT_EQ(store_.file_write(first, line, sizeof line, written), 0);

  PosixFileStore other;
  int second = -1;
  EXPECT_EQ(other.file_create(path("T.APP").c_str(), second), 5);
  EXPECT_EQ(contents(path("T.APP")), "Jo\r\n");
  int unrelated = -1;
  EXPECT_EQ(other.file_create(path("C.APP").c_str(), unrelated), 0);
  EXPECT_EQ(other.file_close(unrelated), 0);

  EXPECT_EQ(store_.file_close(first), 0);
  EXPECT_EQ(other.file_create(path("T.APP").c_str(), second), 0);
  EXPECT_EQ(contents(path("T.APP")), "");
  EXPECT_EQ(other.file_close(second), 0);
}

}  // namespace
}  // namespace vorla
