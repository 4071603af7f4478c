// The Windows console device against a real console: key records are put
// into the console's input with WriteConsoleInputW. Run where standard input
// and output are a console (under wine: a pseudo-terminal); skipped elsewhere.
#include "console/windows/win32_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/windows/file_store.h"

namespace vorla {
namespace {

// Builds one key record as WriteConsoleInputW takes it. The repeat count is always 1, and a test
// raises it by hand when it wants a held key. The control-key state defaults to none pressed.
INPUT_RECORD key(bool down, WORD vk, wchar_t ch, DWORD state = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

class Win32ConsoleTest : public ::testing::Test {
 protected:
  // Skips the test when either standard handle is not a console, since GetConsoleMode fails on a
  // pipe or file. Otherwise it empties the input buffer, so records left from an earlier test
  // cannot be read as this test's keys.
  void SetUp() override {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(in_, &mode) || !GetConsoleMode(out_, &mode))
      GTEST_SKIP() << "standard input and output are no console";
    FlushConsoleInputBuffer(in_);
  }
  // Clears anything a test left unread, so the next test starts with an empty console input.
  void TearDown() override {
    if (in_ != nullptr) FlushConsoleInputBuffer(in_);
  }

  // Puts every record in one WriteConsoleInputW call and checks the count taken, so the expected
  // codes can rely on the whole sequence already being in the buffer.
  void put(std::vector<INPUT_RECORD> records) {
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }
  // Counts the records still in the console's buffer, whether keys or not, so a test can see what
  // the device dropped or left in place. A failed call leaves 0.
  DWORD records_waiting() {
    DWORD n = 0;
    GetNumberOfConsoleInputEvents(in_, &n);
    return n;
  }
  // Stops as soon as key_waiting says no, so it never blocks. Each code byte is widened to int so
  // the result compares with character literals.
  std::vector<int> read_all(Win32Console& console) {
    std::vector<int> codes;
    uint8_t code;
    while (console.key_waiting() && console.read_code(code)) codes.push_back(code);
    return codes;
  }

  // The process's standard handles, fetched in SetUp and never closed here.
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
};

// Records both modes and both code pages before open, and compares them after the console goes out
// of scope. This shows that the console's end restores exactly what it found.
TEST_F(Win32ConsoleTest, TakesTheConsoleAndPutsItBackAsFound) {
  DWORD in_mode = 0, out_mode = 0;
  GetConsoleMode(in_, &in_mode);
  GetConsoleMode(out_, &out_mode);
  const UINT cp = GetConsoleCP(), output_cp = GetConsoleOutputCP();
  {
    Win32Console console;
    ASSERT_TRUE(console.open());
    DWORD mode = 0;
    GetConsoleMode(out_, &mode);
    EXPECT_TRUE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_TRUE(mode & DISABLE_NEWLINE_AUTO_RETURN);
    GetConsoleMode(in_, &mode);
    // Line input and echo must both be off, so that single keys arrive without being echoed.
    EXPECT_FALSE(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    EXPECT_TRUE(mode & ENABLE_PROCESSED_INPUT);  // Ctrl-C reaches the handler
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(GetConsoleCP(), static_cast<UINT>(CP_UTF8));
  }  // put back when it goes
  DWORD mode = 0;
  GetConsoleMode(in_, &mode);
  EXPECT_EQ(mode, in_mode);
  GetConsoleMode(out_, &mode);
  EXPECT_EQ(mode, out_mode);
  EXPECT_EQ(GetConsoleCP(), cp);
  EXPECT_EQ(GetConsoleOutputCP(), output_cp);
}

// Key records in the order written, each traced to its codes: the Up press gives 0 then 72; its
// release, the lone Shift press and both releases give nothing; Shift+A gives 'A'; Alt+X gives 0
// then 45; é with virtual key 0 gives 130; Return gives 13.
TEST_F(Win32ConsoleTest, KeyRecordsBecomePcCodes) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  put({key(true, VK_UP, 0, ENHANCED_KEY), key(false, VK_UP, 0, ENHANCED_KEY),  //
       key(true, VK_SHIFT, 0, SHIFT_PRESSED), key(true, 'A', L'A', SHIFT_PRESSED),
       key(false, 'A', L'A', SHIFT_PRESSED), key(false, VK_SHIFT, 0),  //
       key(true, 'X', L'x', LEFT_ALT_PRESSED), key(true, 0, L'\u00E9'),
       key(true, VK_RETURN, L'\r')});
  // The 5000 ms limit only bounds a failure, since the records are already waiting.
  EXPECT_EQ(console.wait(5000, true), Win32Console::Woken::Key);
  EXPECT_EQ(read_all(console), (std::vector<int>{0, 72, 'A', 0, 45, 130, 13}));
  EXPECT_EQ(records_waiting(), 0u);
}

// A repeat count of 3 on one Down record gives Down's two-byte code three times before the next
// key.
TEST_F(Win32ConsoleTest, AKeyHeldDownRepeatsAsManyTimesAsTheRecordSays) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  INPUT_RECORD held = key(true, VK_DOWN, 0, ENHANCED_KEY);
  held.Event.KeyEvent.wRepeatCount = 3;
  put({held, key(true, 'Z', L'z')});
  EXPECT_EQ(read_all(console), (std::vector<int>{0, 80, 0, 80, 0, 80, 'z'}));
}

// The release of Q and the lone Ctrl press make no code, so key_waiting drops them. It leaves the
// first real key in the buffer, so calling it twice changes nothing. Only read_code takes that
// key.
TEST_F(Win32ConsoleTest, AWaitingKeyStaysInTheConsoleUntilRead) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  put({key(false, 'Q', L'q'), key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED), key(true, 'B', L'b')});
  EXPECT_TRUE(console.key_waiting());
  EXPECT_TRUE(console.key_waiting());
  // The release and the Ctrl alone were dropped; the key itself is still there.
  EXPECT_EQ(records_waiting(), 1u);
  uint8_t code = 0;
  ASSERT_TRUE(console.read_code(code));
  EXPECT_EQ(code, 'b');
  EXPECT_FALSE(console.key_waiting());
}

TEST_F(Win32ConsoleTest, KeysGivenBackAreReadAgainFirst) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  uint8_t code = 0;
  // Down's 0 read and not taken: given back, it is Down again.
  put({key(true, VK_DOWN, 0, ENHANCED_KEY), key(true, 'B', L'b')});
  ASSERT_TRUE(console.read_code(code));
  const uint8_t zero[] = {0};
  console.give_back(zero, sizeof zero);
  EXPECT_EQ(read_all(console), (std::vector<int>{0, 80, 'b'}));
  // Down's 0 taken by the program: what is left of it is no key. Codes given
  // back come before what still waits.
  put({key(true, VK_DOWN, 0, ENHANCED_KEY), key(true, 'B', L'b')});
  // This time the given-back bytes do not restore Down, so its 80 is never read again. The
  // expected codes hold no 80.
  ASSERT_TRUE(console.read_code(code));
  const uint8_t back[] = {'x', 0, 72};
  console.give_back(back, sizeof back);
  EXPECT_EQ(read_all(console), (std::vector<int>{'x', 0, 72, 'b'}));
}

// A release and a lone Shift press make no code. A key wait with timeout 0 reports Timeout, yet
// both records are gone from the buffer afterwards.
TEST_F(Win32ConsoleTest, RecordsWithoutKeysWakeNoKeyWait) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  put({key(false, 'A', L'a'), key(true, VK_SHIFT, 0, SHIFT_PRESSED)});
  EXPECT_EQ(console.wait(0, true), Win32Console::Woken::Timeout);
  EXPECT_FALSE(console.key_waiting());
  EXPECT_EQ(records_waiting(), 0u);
}

TEST_F(Win32ConsoleTest, AResizeRecordIsAnEventAndNoKey) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = {100, 40};
  DWORD written = 0;
  // Not every console accepts a buffer-size record written by a program, so the test skips rather
  // than fails. The resize goes in ahead of the key, so the first wait wakes for Event.
  if (!WriteConsoleInputW(in_, &resize, 1, &written) || written != 1)
    GTEST_SKIP() << "this console takes no resize records from a program";
  put({key(true, 'A', L'a')});
  EXPECT_EQ(console.wait(5000, true), Win32Console::Woken::Event);
  EXPECT_TRUE(console.take_events().resized);
  EXPECT_EQ(console.wait(5000, true), Win32Console::Woken::Key);  // the key behind it stays
  uint8_t code = 0;
  ASSERT_TRUE(console.read_code(code));
  EXPECT_EQ(code, 'a');
}

// Passing false makes this a pause: a waiting key does not end it. It runs the full 50 ms to
// Timeout, and the key stays for a later read.
TEST_F(Win32ConsoleTest, APauseIsNotCutShortByAKey) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  put({key(true, 'A', L'a')});
  EXPECT_EQ(console.wait(50, false), Win32Console::Woken::Timeout);
  EXPECT_TRUE(console.key_waiting());
}

// A fresh console for each control type. on_control runs on another thread, as a console control
// handler would. take_events clears the brk flag, so the second call reports false.
TEST_F(Win32ConsoleTest, CtrlCAndCtrlBreakWakeABlockedWait) {
  for (const DWORD type :
       {static_cast<DWORD>(CTRL_C_EVENT), static_cast<DWORD>(CTRL_BREAK_EVENT)}) {
    Win32Console console;
    ASSERT_TRUE(console.open());
    std::thread handler([type] { Win32Console::on_control(type); });
    EXPECT_EQ(console.wait(-1, true), Win32Console::Woken::Event);
    handler.join();
    EXPECT_TRUE(console.take_events().brk);
    EXPECT_FALSE(console.take_events().brk);  // taken once
  }
}

TEST_F(Win32ConsoleTest, CloseLogoffAndShutdownEndAndWaitForTheWriteOut) {
  const struct {
    DWORD type;
    Win32Console::End end;
  } cases[] = {{CTRL_CLOSE_EVENT, Win32Console::End::Close},
               {CTRL_LOGOFF_EVENT, Win32Console::End::Logoff},
               {CTRL_SHUTDOWN_EVENT, Win32Console::End::Shutdown}};
  for (const auto& c : cases) {
    Win32Console console;
    ASSERT_TRUE(console.open());
    // A manual-reset event, initially unsignalled, that the handler thread sets right after
    // on_control returns. The main thread uses it to tell whether the handler has returned.
    HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread handler([&c, returned] {
      EXPECT_TRUE(Win32Console::on_control(c.type));
      SetEvent(returned);
    });
    EXPECT_EQ(console.wait(-1, false), Win32Console::Woken::Event);
    EXPECT_EQ(console.take_events().end, c.end);
    // Windows would end the process as soon as the handler returns: it holds
    // on until the program says it has written everything out.
    EXPECT_EQ(WaitForSingleObject(returned, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Only after this call may on_control return; the 4 s limit bounds a failure.
    Win32Console::ending_done();
    EXPECT_EQ(WaitForSingleObject(returned, 4000), WAIT_OBJECT_0);
    handler.join();
    CloseHandle(returned);
  }
}

// Kept answer bytes in a file store and a prepared reset sequence are set up first. Then on_crash
// is called directly with a made-up record. It must put back the modes and the output code page,
// and return EXCEPTION_CONTINUE_SEARCH so the exception goes on to the next filter. Afterwards the
// file must hold exactly the kept lines.
TEST_F(Win32ConsoleTest, ACrashWritesOutTheAnswersAndPutsTheConsoleBack) {
  DWORD in_mode = 0, out_mode = 0;
  GetConsoleMode(in_, &in_mode);
  GetConsoleMode(out_, &out_mode);
  const UINT output_cp = GetConsoleOutputCP();
  char temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  // The process id in the name keeps concurrent runs from sharing one temporary file.
  const std::string path =
      std::string(temp) + "vorla-crash-" + std::to_string(GetCurrentProcessId()) + ".APP";
  const std::string lines = "NAME -\xFE One\r\n";
  {
    WindowsFileStore files;
    int h = -1;
    ASSERT_EQ(files.file_create(path.c_str(), h), 0);
    files.keep_for_crash(h, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    Win32Console console;
    ASSERT_TRUE(console.open());
    // The length 4 counts the escape byte and the three characters of the SGR reset.
    console.prepare_crash_restore("\x1b[0m", 4);
    // What Windows hands the filter of an unhandled exception, for an
    // exception nothing else knows.
    EXCEPTION_RECORD record{};
    record.ExceptionCode = 0xE0564F52;
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};
    EXPECT_EQ(Win32Console::on_crash(&pointers), EXCEPTION_CONTINUE_SEARCH);
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode, in_mode);
    GetConsoleMode(out_, &mode);
    EXPECT_EQ(mode, out_mode);
    EXPECT_EQ(GetConsoleOutputCP(), output_cp);
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            lines);
  in.close();
  DeleteFileA(path.c_str());
}

// Writes raw escape sequences and UTF-8 bytes; sizeof minus 1 leaves out the terminator. It
// expects the write to succeed with no gone event, and a window size of at least one column and
// one row.
TEST_F(Win32ConsoleTest, OutputGoesOutAsWritten) {
  Win32Console console;
  ASSERT_TRUE(console.open());
  const char text[] = "\x1b[s\xe2\x96\x88\x1b[u";
  EXPECT_TRUE(console.write(text, sizeof text - 1));
  EXPECT_FALSE(console.take_events().gone);
  const TermSize size = console.size();
  EXPECT_GT(size.cols, 0);
  EXPECT_GT(size.rows, 0);
}

}  // namespace
}  // namespace vorla
