// The POSIX file store on a real directory: what the file system says
// becomes the PC's number.
#include "console/posix/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vorla {
namespace {

class PosixFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vorla-store-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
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

}  // namespace
}  // namespace vorla
