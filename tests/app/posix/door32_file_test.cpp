/*
 * Tests read_door32 on real files in a temporary directory. A written drop file reads Ok. A
 * missing path, a directory and a FIFO give Unreadable rather than NotDoor32. A readable file of
 * other text gives NotDoor32.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/door32.h"
#include "support/temp_dir.h"

namespace vorla {
namespace {

const char* const DROP =
    "2\r\n7\r\n38400\r\nA BBS\r\n12\r\nJo Example\r\nJox\r\n20\r\n45\r\n1\r\n3\r\n";

class Door32File : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // temp_ is declared before dir_, so it is built first and dir_ can take its path during
  // construction.
  test::TempDir temp_{"door32"};
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(Door32File, ReadsAFile) {
  std::ofstream(path("DOOR32.SYS"), std::ios::binary) << DROP;
  const Door32Read r = read_door32(path("DOOR32.SYS").c_str());
  ASSERT_EQ(r.status, Door32Read::Ok) << r.problem;
  EXPECT_EQ(r.door.handle, 7);
}

TEST_F(Door32File, UnreadableIsNotMistakenForBad) {
  // A FIFO with no writer behind it, to check that reading gives up instead of waiting.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(path("dir"));
  for (const char* name : {"missing", "dir", "fifo"}) {
    SCOPED_TRACE(name);
    const Door32Read r = read_door32(path(name).c_str());  // the FIFO must not block
    EXPECT_EQ(r.status, Door32Read::Unreadable);
    EXPECT_FALSE(r.problem.empty());
  }
  std::ofstream(path("text"), std::ios::binary) << "hello\r\n";
  EXPECT_EQ(read_door32(path("text").c_str()).status, Door32Read::NotDoor32);
}

}  // namespace
}  // namespace vorla
