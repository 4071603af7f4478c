// Answer files through the Windows API, run under Windows (or wine).
#include "console/windows/file_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "console/windows/win32_console.h"

namespace vorla {
namespace {

// Runs each test in a fresh directory of its own, made current.
class WindowsFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id and a counter that goes up with each SetUp keep parallel test processes and
    // successive tests out of each other's directories.
    dir_ = std::wstring(temp) + L"vorla-files-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++count_);
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    // The old directory is saved so TearDown can go back to it. While the test runs, the bare
    // names used in each test resolve inside dir_.
    GetCurrentDirectoryW(MAX_PATH, old_);
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }
  void TearDown() override {
    // The directory is left first, because Windows will not remove a directory that is current.
    SetCurrentDirectoryW(old_);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring path = dir_ + L"\\" + found.cFileName;
        // Clearing the attributes first keeps a read-only entry from blocking its deletion.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // If the entry is not a file, such as the directory OnlyAPlainFileIsOpened makes, it is
        // removed as an empty directory. Cleanup goes one level deep only.
        if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    RemoveDirectoryW(dir_.c_str());
  }

  static std::string contents(const char* name) {
    // A missing file reads as an empty string; the crash test relies on this for OTHER.APP.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const char* name, const std::string& text) {
    // Binary mode keeps CR LF pairs and high bytes exactly as given.
    std::ofstream(name, std::ios::binary) << text;
  }
  static size_t write_text(WindowsFileStore& files, int handle, const std::string& text) {
    size_t written = 0;
    EXPECT_EQ(files.file_write(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                               written),
              0);
    return written;
  }
  // A handle, or minus the I/O result.
  static int create(WindowsFileStore& files, const char* name) {
    int handle = -1;
    const int result = files.file_create(name, handle);
    // A handle can be 0, so only a nonzero result is turned negative. For example, a result of 5
    // comes back as -5.
    return result != 0 ? -result : handle;
  }

  std::wstring dir_;
  wchar_t old_[MAX_PATH] = {};
  static inline int count_ = 0;
};

TEST_F(WindowsFileStoreTest, CreatesEmptiesAndWritesTheBytesAsGiven) {
  put("VORLA-W.APP", "an older, longer answer file that must go\r\n");
  WindowsFileStore files;
  const int h = create(files, "VORLA-W.APP");
  ASSERT_GE(h, 0);
  // Creating the file empties any existing one before anything is written to it.
  EXPECT_EQ(contents("VORLA-W.APP"), "");  // emptied at once
  const std::string line = "NAME -\xFE Ren\x82\r\n";
  EXPECT_EQ(write_text(files, h, line), line.size());
  EXPECT_EQ(files.file_close(h), 0);
  EXPECT_EQ(contents("VORLA-W.APP"), line);
}

TEST_F(WindowsFileStoreTest, TheNameKeepsItsCase) {
  WindowsFileStore files;
  const int h = create(files, "Vorla-D.APP");
  ASSERT_GE(h, 0);
  EXPECT_EQ(files.file_close(h), 0);
  WIN32_FIND_DATAW found;
  // The wildcard search reports the name as it is stored, and that name is compared with its case.
  HANDLE f = FindFirstFileW(L"*.APP", &found);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FindClose(f);
  EXPECT_EQ(std::wstring(found.cFileName), L"Vorla-D.APP");
}

TEST_F(WindowsFileStoreTest, ASecondWriterIsRefusedAndLeavesTheFirstAlone) {
  WindowsFileStore first, second;
  const int h = create(first, "VORLA-C.app");
  ASSERT_GE(h, 0);
  ASSERT_EQ(write_text(first, h, "NAME -\xFE One\r\n"), 13u);
  // A second store opening a name the first still holds gets 5, and the first writer's later bytes
  // all still land in order.
  EXPECT_EQ(create(second, "VORLA-C.app"), -5);
  ASSERT_EQ(write_text(first, h, "HANDLE -\xFE Two\r\n"), 15u);
  EXPECT_EQ(first.file_close(h), 0);
  EXPECT_EQ(contents("VORLA-C.app"), "NAME -\xFE One\r\nHANDLE -\xFE Two\r\n");
  // Once the first is closed, the name is free again.
  const int again = create(second, "VORLA-C.app");
  EXPECT_GE(again, 0);
  EXPECT_EQ(second.file_close(again), 0);
}

// Whether the name is a link the system shows as one (wine 8 shows none).
bool shown_as_link(const wchar_t* name) {
  const DWORD attributes = GetFileAttributesW(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(WindowsFileStoreTest, OnlyAPlainFileIsOpened) {
  ASSERT_TRUE(CreateDirectoryW(L"VORLA-W.APP", nullptr));
  WindowsFileStore files;
  // A directory by that name is refused with the same 5 as a held file.
  EXPECT_EQ(create(files, "VORLA-W.APP"), -5);  // a directory

  put("target.txt", "keep me");
  // The link cases are skipped where links cannot be made or are not reported as reparse points.
  if (!CreateSymbolicLinkW(L"VORLA-C.app", L"target.txt", 0) || !shown_as_link(L"VORLA-C.app") ||
      !CreateSymbolicLinkW(L"Vorla-D.APP", L"missing.txt", 0))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(create(files, "VORLA-C.app"), -5);  // a link is never followed
  // Both link forms are refused without touching anything: the target keeps its bytes, the link
  // stays a link and the dangling target is never created.
  EXPECT_EQ(contents("target.txt"), "keep me");
  EXPECT_TRUE(shown_as_link(L"VORLA-C.app"));
  EXPECT_EQ(create(files, "Vorla-D.APP"), -5);  // nor a dangling one
  EXPECT_EQ(GetFileAttributesW(L"missing.txt"), INVALID_FILE_ATTRIBUTES);
}

// A second name (a hard link) of someone else's file is refused like a link,
// and neither name's contents change.
TEST_F(WindowsFileStoreTest, AHardLinkIsRefusedAndItsOtherFileKept) {
  put("precious.txt", "keep me");
  if (!CreateHardLinkW(L"VORLA-W.APP", L"precious.txt", nullptr))
    GTEST_SKIP() << "no hard links here";
  WindowsFileStore files;
  // Refused with 5, and both names still read the original bytes, so nothing was truncated through
  // the link.
  EXPECT_EQ(create(files, "VORLA-W.APP"), -5);
  EXPECT_EQ(contents("precious.txt"), "keep me");
  EXPECT_EQ(contents("VORLA-W.APP"), "keep me");
}

// A cut takes the file back to its first bytes; the next write follows them.
TEST_F(WindowsFileStoreTest, ACutFileGoesOnAtItsNewEnd) {
  WindowsFileStore files;
  const int h = create(files, "VORLA-W.APP");
  ASSERT_GE(h, 0);
  ASSERT_EQ(write_text(files, h, "one\r\ntw"), 7u);
  // Cutting to 5 drops the "tw". The next write then lands at the new end, not at the old offset
  // 7.
  EXPECT_EQ(files.file_cut(h, 5), 0);
  EXPECT_EQ(contents("VORLA-W.APP"), "one\r\n");
  ASSERT_EQ(write_text(files, h, "2\r\n"), 3u);
  EXPECT_EQ(files.file_close(h), 0);
  EXPECT_EQ(contents("VORLA-W.APP"), "one\r\n2\r\n");
  // After the close the handle is unknown, and the cut reports 6.
  EXPECT_EQ(files.file_cut(h, 0), 6);
}

TEST_F(WindowsFileStoreTest, FailuresAreThePcNumbers) {
  WindowsFileStore files;
  // A missing directory gives 3. An unopened or already closed handle gives 6 for close and write
  // alike.
  EXPECT_EQ(create(files, "no-such-dir\\VORLA-W.APP"), -3);
  EXPECT_EQ(files.file_close(0), 6);  // nothing open
  const int h = create(files, "VORLA-C.app");
  ASSERT_GE(h, 0);
  EXPECT_EQ(files.file_close(h), 0);
  EXPECT_EQ(files.file_close(h), 6);  // already closed
  size_t written = 0;
  EXPECT_EQ(files.file_write(h, reinterpret_cast<const uint8_t*>("x"), 1, written), 6);
}

// What Windows hands the crash filter for an exception nothing else knows.
void crash() {
  EXCEPTION_RECORD record{};
  // An exception code the filter has no handling for; it must pass the exception on with
  // EXCEPTION_CONTINUE_SEARCH.
  record.ExceptionCode = 0xE0564F52;
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  EXPECT_EQ(Win32Console::on_crash(&pointers), EXCEPTION_CONTINUE_SEARCH);
}

// Each case writes one line, runs its step and crashes twice. The kept lines must appear exactly
// once, and only while they are still registered for an open handle of a living store.
TEST_F(WindowsFileStoreTest, ACrashWritesOutTheWholeLinesKeptForIt) {
  const std::string written = "NAME -\xFE One\r\n";
  const std::string lines = "HANDLE -\xFE Two\r\nBOARD -\xFE Three\r\n";
  using Step = std::function<void(std::unique_ptr<WindowsFileStore>&, int)>;
  const auto keep = [&](std::unique_ptr<WindowsFileStore>& files, int h) {
    files->keep_for_crash(h, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
  };
  struct Case {
    const char* what;
    Step step;
    std::string file;  // after the crash
  };
  const Case cases[] = {
      {"kept", keep, written + lines},
      {"taken back while the buffer changes",
       [&](auto& files, int h) {
         keep(files, h);
         // A null buffer with length 0 takes the registration back.
         files->keep_for_crash(h, nullptr, 0);
       },
       written},
      {"for no open file",
       [&](auto& files, int h) {
         keep(files, h);
         // The second registration, for a handle that has no open file, replaces the first, so
         // nothing is written.
         keep(files, h + 1);
       },
       written},
      {"closed since",
       [&](auto& files, int h) {
         keep(files, h);
         files->file_close(h);
         // A file opened later in its place gets nothing either.
         EXPECT_EQ(create(*files, "OTHER.APP"), h);
       },
       written},
      {"store gone since",
       [&](auto& files, int h) {
         keep(files, h);
         files.reset();
       },
       written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = std::make_unique<WindowsFileStore>();
    const int h = create(*files, "VORLA-W.APP");
    ASSERT_GE(h, 0);
    ASSERT_EQ(write_text(*files, h, written), written.size());
    c.step(files, h);
    crash();
    // The second crash must add nothing to the file.
    crash();  // written out once only
    // Destroying the store closes the file before its contents are read.
    files.reset();
    EXPECT_EQ(contents("VORLA-W.APP"), c.file);
    EXPECT_EQ(contents("OTHER.APP"), "");
    // Removing OTHER.APP lets the next case start without it.
    DeleteFileW(L"OTHER.APP");
  }
}

}  // namespace
}  // namespace vorla
