// Every file operation of every form fails in turn, once, in each of the
// ways a disk fails; the program must stop with the right runtime error and
// keep every line answered before the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "console/io_result.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

struct FormRun {
  const char* name;
  std::string menu_keys;  // from the menu to the form
  std::string file;
  std::vector<std::string> answers;
};

std::vector<FormRun> form_runs() {
  std::vector<std::string> site;
  for (int i = 1; i <= 25; ++i)
    site.push_back(i == 3 || i == 12 || i == 15 || i == 16 ? std::to_string(i * 7)
                                                           : "site answer " + std::to_string(i));
  return {
      {"writer",
       "\r",
       "VORLA-W.APP",
       {"Dana Example", "Night Owl", "19", "(312)555-0147", "Springfield, IL", "386/33", "none yet",
        "The Rusty Modem 555-0112", "Neon Basement 555-0168", "",
        "two new texts a week, maybe three"}},
      {"courier",
       "P\r",
       "VORLA-C.app",
       {"Ann Example", "Courier", "21", "555-0123", "Somewhere far away", "2", "USR 14.4 HST", "Y",
        "Ref Alpha 555-0101", "Ref Beta 555-0102", "N"}},
      {"site", "PP\r", "Vorla-D.APP", site},
  };
}

std::string keys_for(const FormRun& run) {
  std::string keys = run.menu_keys;
  for (const std::string& a : run.answers) keys += a + "\r";
  return keys;
}

// The whole file when nothing fails, and how many writes it takes.
std::string clean_file(const FormRun& run, int* writes) {
  ScriptedDevice dev;
  dev.type(keys_for(run));
  EXPECT_EQ(run_program(dev), 255);
  *writes = dev.file_writes;
  return dev.files[run.file];
}

// The lines of `file` that lie wholly within its first `bytes` bytes.
std::string whole_lines_within(const std::string& file, size_t bytes) {
  const std::string head = file.substr(0, bytes);
  const size_t end = head.rfind("\r\n");
  return end == std::string::npos ? std::string() : head.substr(0, end + 2);
}

TEST(FaultInjectionTest, EveryFileOperationFailingStopsWithItsErrorAndKeepsTheLines) {
  struct Failure {
    const char* name;
    int create_number;  // the PC's number the store gives when the create fails
    int number;         // ... when a write or the close fails
  };
  const Failure failures[] = {
      {"access denied", 5, 5}, {"disk full", 101, 101}, {"i/o error", 162, 160}};
  for (const FormRun& run : form_runs()) {
    int writes = 0;
    const std::string full = clean_file(run, &writes);
    ASSERT_GE(writes, 2) << run.name << ": the answers must fill the buffer at least once";
    // Operation 0 is the create, 1..writes the buffer writes, then the close.
    for (int op = 0; op <= writes + 1; ++op) {
      for (const Failure& f : failures) {
        SCOPED_TRACE(std::string(run.name) + ", operation " + std::to_string(op) + ", " + f.name);
        ScriptedDevice dev;
        dev.type(keys_for(run));
        std::string expected;
        if (op == 0) {
          dev.create_result[run.file] = f.create_number;
        } else if (op <= writes) {
          dev.fail_write_at = op - 1;
          dev.fail_write_result = f.number;
          expected = whole_lines_within(full, FILE_BUFFER_SIZE * static_cast<size_t>(op));
        } else {
          dev.fail_close_at = 0;
          dev.fail_close_result = f.number;
          expected = full;
        }
        const int number = op == 0 ? f.create_number : f.number;
        EXPECT_EQ(run_program(dev), number);
        char message[40];
        std::snprintf(message, sizeof message, "Runtime error %03d at ", number);
        EXPECT_NE(dev.output.find(message), std::string::npos);
        EXPECT_TRUE(
            std::regex_search(dev.output, std::regex("at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$")));
        if (op == 0) {
          EXPECT_EQ(dev.files.count(run.file), 0u);
        } else {
          EXPECT_EQ(dev.files[run.file], expected);
        }
      }
    }
  }
}

// A file-size limit takes what fits and then nothing: the block write that
// reaches it puts part of a line on the disk. Whatever the limit, the file
// ends on its last whole line, and holds every whole line that fitted.
TEST(FaultInjectionTest, AFileSizeLimitLeavesOnlyWholeLines) {
  for (const FormRun& run : form_runs()) {
    int writes = 0;
    const std::string full = clean_file(run, &writes);
    for (const size_t limit :
         {size_t{0}, size_t{1}, size_t{20}, size_t{127}, size_t{128}, size_t{129}, size_t{200},
          size_t{256}, size_t{300}, full.size() - 1, full.size()}) {
      SCOPED_TRACE(std::string(run.name) + ", limit " + std::to_string(limit));
      ScriptedDevice dev;
      dev.type(keys_for(run));
      dev.file_size_limit = static_cast<long>(limit);
      EXPECT_EQ(run_program(dev), limit < full.size() ? IO_DISK_FULL : 255);
      const std::string& file = dev.files[run.file];
      EXPECT_EQ(file, whole_lines_within(full, limit));
    }
  }
}

}  // namespace
}  // namespace vorla
