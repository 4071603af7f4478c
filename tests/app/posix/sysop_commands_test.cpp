// The sysop's commands on real directories: what callers' runs leave, and
// what else may lie there (links, FIFOs, directories and foreign files under
// the answer files' names).
#include "app/sysop_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/applications.h"
#include "support/temp_dir.h"

namespace vorla {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Creates any missing parent directories first, so a fixture can name a nested run directory in
// one call; binary mode keeps CR LF and high bytes exactly as given.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Splits on '\n' only and drops it from each line; a trailing newline yields no empty last
// element, so the line counts checked below are exact.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The exit code and both streams of one sysop command, captured in memory so they can be compared
// as strings.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Passes string streams where the command would use standard output and standard error; json picks
// the JSON-lines form over the column form.
Outcome list(const fs::path& dir, bool json = false) {
  std::ostringstream out, err;
  const int code = list_applications(dir.string(), json, out, err);
  return {code, out.str(), err.str()};
}

// Same capture as list, for one file shown in full.
Outcome show(const fs::path& file) {
  std::ostringstream out, err;
  const int code = show_application(file.string(), out, err);
  return {code, out.str(), err.str()};
}

// Runs a shell command on `input` written to a file; its standard output.
std::string filter(const std::string& input, const std::string& command, int* status = nullptr) {
  // popen opens one direction only, so the child reads its input through a shell redirect from a
  // file instead of a pipe from this process.
  test::TempDir tmp("vorla-jq");
  write(tmp.path() / "in", input);
  // The path is single-quoted so that blanks in the temporary directory's path do not split the
  // shell command.
  const std::string cmd = command + " < '" + (tmp.path() / "in").string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string got;
  char buf[4096];
  // Reads until fread returns 0, which happens at the end of the child's output.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  // pclose waits for the child and gives its wait status, so a caller comparing with 0 learns
  // whether the command succeeded.
  const int st = ::pclose(p);
  if (status) *status = st;
  return got;
}

// A whole writer answer file: eleven labelled lines, each label followed by " -" and a separator
// byte, each ended by CR LF. Some answers are empty and some begin with a blank. Literals split
// right after "\xFE" stop the hex escape from swallowing the digits that follow.
const std::string WRITER_WHOLE =
    "NAME -\xFE Jo Example\r\nHANDLE -\xFE JoEx\r\nAGE -\xFE"
    "19\r\nVOICE -\xFE(555)555-0100\r\n"
    "LOCATION -\xFE Springfield\r\nCOMPUTER -\xFE\r\nAFFILS -\xFEnone\r\nBOARD REF 1 -\xFE"
    "The Hub\r\nBOARD REF 2 -\xFE\r\nBOARD REF 3 -\xFE\r\nCONTRIBUTE -\xFE texts\r\n"s;
// Only the first three labels of the courier form, so it is listed as 3/11 and not whole; its name
// holds an ESC sequence and its handle only high bytes, and AGE is negative.
const std::string COURIER_PART =
    "NAME -\xFE\x90milie \x1B[31mRedmond\r\nHANDLE -\xFE\xFE\xB0\xFF\r\nAGE -\xFE-5\r\n"s;

// A directory as callers' runs leave it, with some of everything else.
class ListFixture : public ::testing::Test {
 protected:
  // Lays out two timestamp-named run directories, each holding one answer file, plus a bare answer
  // file at the top. The three file names differ in letter case, and all three are listed.
  void SetUp() override {
    write(dir() / "20261213-031522-4711" / "VORLA-W.APP", WRITER_WHOLE);
    write(dir() / "20261213-041000-99" / "VORLA-C.app", COURIER_PART);
    // An answer file left directly in the directory: its time is its mtime.
    write(dir() / "Vorla-D.APP", "");
    const timeval times[2] = {{1796700000, 0}, {1796700000, 0}};  // 2026-12-08T03:20:00Z
    // utimes sets both access and modification time; this bare file's day and JSON time come from
    // the mtime, and it sorts before both runs.
    ASSERT_EQ(::utimes((dir() / "Vorla-D.APP").c_str(), times), 0);
    // Anything not named like an answer file is none of the list's business.
    write(dir() / "20261213-041000-99" / "notes.txt", "hello");
    write(dir() / "lost+found" / "x", "y");
  }
  const fs::path& dir() const { return tmp_.path(); }
  test::TempDir tmp_{"vorla-list"};
};

// Expected: a header, then one line per answer file, oldest first. The columns are day, form,
// "whole" or answered/total, name with handle, and the path relative to the listed directory.
TEST_F(ListFixture, OneLineEachOldestFirstWithinEightyColumns) {
  const Outcome r = list(dir());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0].rfind("DAY (UTC)", 0), 0u);
  // With no answers, the name column is all blanks.
  EXPECT_EQ(lines[1], "2026-12-08 site    0/25  " + std::string(22, ' ') + " Vorla-D.APP");
  EXPECT_EQ(lines[2],
            "2026-12-13 writer  whole Jo Example (JoEx)      20261213-031522-4711/VORLA-W.APP");
  // The caller's bytes as their glyphs, ESC in caret form.
  EXPECT_EQ(lines[3],
            "2026-12-13 courier 3/11  Émilie ^[[31mRe… (■░\u00A0) 20261213-041000-99/VORLA-C.app");
  for (const std::string& line : lines) EXPECT_LE(display_width(line), LIST_WIDTH) << line;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
}

// With the file directly in the directory its path column is just the file name; the name and
// handle must still appear whole, with a blank on each side.
TEST_F(ListFixture, ShortPathsLeaveTheApplicantMoreRoom) {
  test::TempDir other("vorla-list");
  write(other.path() / "VORLA-W.APP", WRITER_WHOLE);
  const auto lines = lines_of(list(other.path()).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(" whole Jo Example (JoEx) "), std::string::npos) << lines[1];
  EXPECT_LE(display_width(lines[1]), LIST_WIDTH);
}

// What cannot be read is listed with the reason and told on standard error;
// everything else is still listed; the exit code says something was skipped.
TEST_F(ListFixture, WhatIsSkippedAndWhy) {
  // A path relative to dir, and the reason expected on standard error.
  struct Case {
    const char* path;
    const char* why;
  };
  // A run directory holding things that are not answer files under the answer files' names.
  const fs::path s = dir() / "20261214-000000-1";
  fs::create_directories(s);
  // A link to a whole run directory is one skipped entry of its own; its contents are not listed
  // through it.
  fs::create_directory_symlink(dir() / "20261213-031522-4711", dir() / "20261214-000001-2");
  // This link's target is a valid answer file, and it is still skipped.
  fs::create_symlink(dir() / "20261213-031522-4711" / "VORLA-W.APP", s / "VORLA-W.APP");
  // Were this FIFO opened for reading in blocking mode, the open would wait for a writer that
  // never comes and the test would hang instead of failing.
  ASSERT_EQ(::mkfifo((s / "VORLA-C.app").c_str(), 0600), 0);
  fs::create_directories(s / "Vorla-D.APP");
  // 1 MiB, well over the 64 KiB limit named in the reason.
  write(dir() / "20261214-000002-3" / "VORLA-W.APP", std::string(1 << 20, 'x'));
  // Binary bytes whose first line holds a NUL. The literal is split so that "\x7F" does not run on
  // into the hex digit E.
  write(dir() / "20261214-000003-4" / "VORLA-W.APP",
        "\x7F"
        "ELF\x02\x01\x01\x00\x00\x00"s);
  // The last line has no CR LF.
  write(dir() / "20261214-000003-4" / "VORLA-C.app", "NAME -\xFE Jo\r\nHANDLE -\xFEJ"s);
  write(dir() / "20261214-000003-4" / "Vorla-D.APP",
        "NAME -\xFEJo\r\nHANDLE -\xFEJ\r\nAGE -\xFE"
        "1\r\nVOICE -\xFE\r\nLOCATION -\xFE\r\n"
        "DATA LINES -\xFE"
        "2\r\n"s);
  // Listed in the order the skipped lines follow the header and the three good lines. Within one
  // directory that is the names' byte order, where upper-case 'O' sorts before lower-case 'o'.
  const Case table[] = {
      {"20261214-000000-1/VORLA-C.app", "not a regular file (a FIFO)"},
      {"20261214-000000-1/VORLA-W.APP", "a symbolic link, not followed"},
      {"20261214-000000-1/Vorla-D.APP", "a directory, not a file"},
      {"20261214-000001-2", "a symbolic link, not followed"},
      {"20261214-000002-3/VORLA-W.APP", "larger than 64 KiB"},
      {"20261214-000003-4/VORLA-C.app",
       "not an answer file: line 2 has no CR LF at its end (cut off, or still being written)"},
      {"20261214-000003-4/VORLA-W.APP", "not an answer file: line 1 holds a NUL byte"},
      {"20261214-000003-4/Vorla-D.APP",
       "not an answer file: line 6 has a label of another form (DATA LINES), not COMPUTER"},
  };
  const Outcome r = list(dir());
  // Any skipped entry makes the exit code EXIT_SKIPPED, even though the good files are listed.
  EXPECT_EQ(r.code, EXIT_SKIPPED);
  const auto lines = lines_of(r.out);
  // Header, three good files, then one line per skipped entry.
  ASSERT_EQ(lines.size(), 4u + std::size(table)) << r.out;
  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].path);
    const std::string& line = lines[4 + i];
    EXPECT_TRUE(line.ends_with(" " + std::string(table[i].path))) << line;
    EXPECT_NE(line.find(" -     skipped: "), std::string::npos) << line;
    EXPECT_LE(display_width(line), LIST_WIDTH);
    // Standard error names the full path, not the relative one shown in the list.
    const std::string told =
        "vorla-apply: " + (dir() / table[i].path).string() + ": skipped: " + table[i].why + "\n";
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
  }
  // The good ones are all there still.
  EXPECT_NE(r.out.find("Jo Example (JoEx)"), std::string::npos);
}

// Compares each path's size (0 for non-files) and mtime before and after three commands. A
// directory's mtime changes when an entry is added or removed in it, so created files are caught
// as well.
TEST_F(ListFixture, NothingIsWrittenOrMoved) {
  auto snapshot = [this] {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> s;
    for (const auto& e : fs::recursive_directory_iterator(dir()))
      s[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return s;
  };
  const auto before = snapshot();
  list(dir());
  list(dir(), true);
  show(dir() / "20261213-031522-4711" / "VORLA-W.APP");
  EXPECT_EQ(snapshot(), before);
}

// A missing path and a regular file both give EXIT_CANT_READ and no list. Only the message's
// prefix is checked, since the system's wording follows it.
TEST(List, ADirectoryThatCannotBeRead) {
  test::TempDir tmp("vorla-list");
  write(tmp.path() / "file", "x");
  for (const fs::path& p : {tmp.path() / "missing", tmp.path() / "file"}) {
    const Outcome r = list(p);
    EXPECT_EQ(r.code, EXIT_CANT_READ);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vorla-apply: " + p.string() + ": ", 0), 0u) << r.err;
  }
}

// JSON lines, read by jq: the form's labels as keys in the form's order,
// numbers as numbers, the glyphs as their characters.
TEST_F(ListFixture, JsonLinesReadByAParser) {
  const Outcome r = list(dir(), true);
  EXPECT_EQ(r.code, 0) << r.err;
  int status = -1;
  // keys_unsorted keeps the object's key order, so this checks that the answers come in the form's
  // order.
  const std::string got =
      filter(r.out, "jq -c '[.when, .form, .path, .whole, .answered, (.answers | keys_unsorted)]'",
             &status);
  // Status 0 means jq parsed every line as JSON.
  EXPECT_EQ(status, 0) << r.out;
  EXPECT_EQ(got,
            "[\"2026-12-08T03:20:00Z\",\"site\",\"Vorla-D.APP\",false,0,[]]\n"
            "[\"2026-12-13T03:15:22Z\",\"writer\",\"20261213-031522-4711/VORLA-W.APP\",true,11,"
            "[\"NAME\",\"HANDLE\",\"AGE\",\"VOICE\",\"LOCATION\",\"COMPUTER\",\"AFFILS\","
            "\"BOARD REF 1\",\"BOARD REF 2\",\"BOARD REF 3\",\"CONTRIBUTE\"]]\n"
            "[\"2026-12-13T04:10:00Z\",\"courier\",\"20261213-041000-99/VORLA-C.app\",false,3,"
            "[\"NAME\",\"HANDLE\",\"AGE\"]]\n");
  // select drops the empty bare file. A label absent from a partial file reads as null (COMPUTER
  // here), whereas an empty answer reads as "".
  const std::string values =
      filter(r.out,
             "jq -c 'select(.answered > 0) | .answers | [.NAME, .HANDLE, .AGE, "
             "(.AGE | type), .COMPUTER]'");
  EXPECT_EQ(values,
            "[\"Jo Example\",\"JoEx\",19,\"number\",\"\"]\n"
            "[\"\u00C9milie \\u001b[31mRedmond\",\"\u25A0\u2591\u00A0\",-5,\"number\",null]\n");
  // The README's CSV example.
  const std::string csv = filter(r.out,
                                 "jq -r 'select(.whole) | [.when, .form, .answers.NAME, "
                                 ".answers.HANDLE, .path] | @csv'");
  EXPECT_EQ(csv,
            "\"2026-12-13T03:15:22Z\",\"writer\",\"Jo Example\",\"JoEx\","
            "\"20261213-031522-4711/VORLA-W.APP\"\n");
}

// Show prints the form's title, a summary line, a blank line, then each question's prompt padded
// to a column with the answer exactly as stored, a leading blank included.
TEST_F(ListFixture, ShowTheFormsQuestionsInOrder) {
  const Outcome whole = show(dir() / "20261213-031522-4711" / "VORLA-W.APP");
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_EQ(whole.out,
            "VORLA WRITER/SUPPLIER FORM\n"
            "All 11 questions answered.\n"
            "\n"
            "Real Full Name               Jo Example\n"
            "Handle                       JoEx\n"
            "Age                          19\n"
            "Voice #                      (555)555-0100\n"
            "City/State                    Springfield\n"
            "Computer\n"
            "Group Affils                 none\n"
            "Board Referances : 1.        The Hub\n"
            "Board Referances : 2.\n"
            "Board Referances : 3.\n"
            "What can you supply a week    texts\n");
  const Outcome part = show(dir() / "20261213-041000-99" / "VORLA-C.app");
  EXPECT_EQ(part.code, 0) << part.err;
  const auto lines = lines_of(part.out);
  // Title, summary and blank line, then all 11 questions, the unanswered ones included.
  ASSERT_EQ(lines.size(), 3u + 11u);
  EXPECT_EQ(lines[1], "3 of 11 questions answered: the form was left before its end.");
  EXPECT_EQ(lines[3], "Real Full Name                    Émilie ^[[31mRedmond");
  EXPECT_EQ(lines[4], "Handle                            ■░\u00A0");
  EXPECT_EQ(lines[5], "Age                               -5");
  EXPECT_EQ(lines[13], "Phreak Calls                      (not answered)");
}

// Every refusal gives an empty standard output and exactly one line on standard error. Links,
// FIFOs, missing paths and directories give EXIT_CANT_READ; content that is not an answer file
// gives EXIT_NOT_ANSWER_FILE.
TEST_F(ListFixture, ShowRefusesWhatIsNoAnswerFile) {
  fs::create_symlink(dir() / "20261213-031522-4711" / "VORLA-W.APP", dir() / "link.APP");
  write(dir() / "copy.txt", WRITER_WHOLE);
  write(dir() / "bad" / "VORLA-W.APP", "hello\r\n");
  ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path file;
    int code;
    const char* told;
  };
  const Case table[] = {
      {dir() / "link.APP", EXIT_CANT_READ, "a symbolic link, not followed"},
      {dir() / "fifo", EXIT_CANT_READ, "not a regular file (a FIFO)"},
      {dir() / "missing", EXIT_CANT_READ, "cannot be read: No such file or directory"},
      {dir(), EXIT_CANT_READ, "a directory, not a file"},
      {dir() / "bad" / "VORLA-W.APP", EXIT_NOT_ANSWER_FILE,
       "not an answer file: line 1 has no label"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.file.string());
    const Outcome r = show(c.file);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorla-apply: " + c.file.string() + ": " + c.told + "\n");
  }
  // A copy under another name is known by its lines.
  const Outcome copy = show(dir() / "copy.txt");
  EXPECT_EQ(copy.code, 0);
  EXPECT_EQ(copy.out.rfind("VORLA WRITER/SUPPLIER FORM\n", 0), 0u);
}

}  // namespace
}  // namespace vorla
