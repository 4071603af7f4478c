/*
 * Tests the session directory helpers against a temporary directory that SetUp opens as a
 * descriptor. session_dir_name formats a time, a pid and an attempt number. make_session_dir
 * creates a new directory under that descriptor, passing over names already taken.
 * enter_session_dir makes one under a path and changes into it, returning an errno value on
 * failure.
 */
#include "app/posix/session_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace vorla {
namespace {

namespace fs = std::filesystem;

constexpr time_t WHEN = 1797103865;  // 2026-12-12 19:31:05 UTC

class SessionDirTest : public ::testing::Test {
 protected:
  // fd_ refers to the temporary directory itself; make_session_dir creates its directory relative
  // to it, and TearDown closes it.
  void SetUp() override {
    fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { close(fd_); }
  test::TempDir temp_{"session"};
  const fs::path dir_ = temp_.path();
  int fd_ = -1;
};

// Attempt 0 adds no suffix and attempt n adds "-(n+1)": 1 gives "-2" and 9 gives "-10".
TEST(SessionDirName, DateTimePidAndAttempt) {
  EXPECT_EQ(session_dir_name(WHEN, 4242, 0), "20261212-193105-4242");
  EXPECT_EQ(session_dir_name(WHEN, 4242, 1), "20261212-193105-4242-2");
  EXPECT_EQ(session_dir_name(WHEN, 7, 9), "20261212-193105-7-10");
}

TEST_F(SessionDirTest, MakesANewDirectory) {
  const SessionDir d = make_session_dir(fd_, WHEN, 4242);
  ASSERT_GE(d.fd, 0) << strerror(d.error);
  EXPECT_EQ(d.name, "20261212-193105-4242");
  EXPECT_TRUE(fs::is_directory(dir_ / d.name));
  close(d.fd);
}

// A name that is taken, by a directory, a file or a symbolic link (even one
// pointing somewhere else), is passed over, never reused or followed.
TEST_F(SessionDirTest, NeverReusesOrFollows) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  // Attempts 0 to 3 are taken by a directory, a file, a link to a directory and a link to nothing,
  // so the first free name is attempt 4.
  fs::create_directory(dir_ / session_dir_name(WHEN, 4242, 0));
  std::ofstream(dir_ / session_dir_name(WHEN, 4242, 1)) << "x";
  fs::create_directory_symlink(elsewhere, dir_ / session_dir_name(WHEN, 4242, 2));
  fs::create_symlink(dir_ / "nowhere", dir_ / session_dir_name(WHEN, 4242, 3));
  const SessionDir d = make_session_dir(fd_, WHEN, 4242);
  ASSERT_GE(d.fd, 0) << strerror(d.error);
  EXPECT_EQ(d.name, session_dir_name(WHEN, 4242, 4));
  // Neither link was followed: elsewhere stays empty and nowhere is never created.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  // The open directory is the one made: a file made through it lands there.
  const int f = openat(d.fd, "probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_GE(f, 0);
  close(f);
  EXPECT_TRUE(fs::exists(dir_ / d.name / "probe"));
  close(d.fd);
}

TEST_F(SessionDirTest, RunsAtTheSameTimeGetDifferentDirectories) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // Time and pid are the same every time, so twenty distinct names can only come from the
    // attempt suffix.
    const SessionDir d = make_session_dir(fd_, WHEN, 4242);  // even with the same pid
    ASSERT_GE(d.fd, 0);
    names.insert(d.name);
    close(d.fd);
  }
  EXPECT_EQ(names.size(), 20u);
}

TEST_F(SessionDirTest, EnterChangesTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  std::string path;
  // 0 means success, and `path` is then set to the created directory under dir_.
  ASSERT_EQ(enter_session_dir(dir_.string(), path), 0);
  const fs::path now = fs::current_path();
  // The old working directory is restored before any check, so a failing check does not leave
  // later tests inside the temporary directory.
  fs::current_path(before);
  // current_path gives a resolved path, so dir_ is canonicalised before the comparison.
  EXPECT_EQ(now.parent_path(), fs::canonical(dir_));
  EXPECT_EQ(fs::path(path).parent_path(), dir_);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(SessionDirTest, Failures) {
  std::ofstream(dir_ / "file") << "x";
  std::string path;
  EXPECT_EQ(enter_session_dir((dir_ / "missing").string(), path), ENOENT);
  EXPECT_EQ(enter_session_dir((dir_ / "file").string(), path), ENOTDIR);
  if (geteuid() != 0) {  // root writes anywhere
    fs::create_directory(dir_ / "locked");
    // locked can be read and entered but not written, so creating a directory inside it fails with
    // EACCES.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(enter_session_dir((dir_ / "locked").string(), path), EACCES);
  }
  // No failure writes anything into `path`.
  EXPECT_EQ(path, "");
}

}  // namespace
}  // namespace vorla
