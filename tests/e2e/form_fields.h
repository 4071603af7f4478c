// The writer/supplier form's questions and the way the end-to-end tests
// answer a form: one answer at a time, each after the echo of the one before.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {

// A question: where its answer is typed and the label of its line in the
// answer file ("\xFE" is the small square).
struct Field {
  int x;
  int y;
  std::string_view label;
};

constexpr Field WRITER_FIELDS[] = {
    {20, 13, "NAME -\xFE "},      {12, 14, "HANDLE -\xFE "},    {9, 15, "AGE -\xFE"},
    {14, 16, "VOICE -\xFE"},      {16, 17, "LOCATION -\xFE"},   {14, 18, "COMPUTER -\xFE"},
    {18, 19, "AFFILS -\xFE"},     {7, 21, "BOARD REF 1 -\xFE"}, {7, 22, "BOARD REF 2 -\xFE"},
    {7, 23, "BOARD REF 3 -\xFE"}, {32, 24, "CONTRIBUTE -\xFE"},
};

// An answer: the bytes typed (UTF-8, without the Enter), what the screen
// shows of them and what the answer file holds (CP437).
struct Answer {
  std::string_view typed;
  std::u32string_view shown;
  std::string_view stored;
};

// Types answers [from, to) of a form one at a time, each after the echo of
// the one before: the answer, its echo at the field, Enter, and the cursor
// on the next field. After the form's last answer it waits for the menu.
inline void answer_fields(PtyProgram& p, std::span<const Field> fields,
                          std::span<const Answer> answers, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    SCOPED_TRACE("answer " + std::to_string(i + 1));
    const Field& f = fields[i];
    if (!answers[i].typed.empty()) {
      type_and_wait_for_echo(p, f.x, f.y, answers[i].typed, answers[i].shown);
      if (testing::Test::HasFatalFailure()) return;
    }
    if (i + 1 < fields.size()) {
      enter_and_wait_for_cursor(p, fields[i + 1].x, fields[i + 1].y);
      if (testing::Test::HasFatalFailure()) return;
    } else {
      p.send("\r");
      wait_for_menu(p, WRITER);
    }
  }
}

// The answer file the form must leave: one labelled line per answer.
inline std::string expected_file(std::span<const Field> fields, std::span<const Answer> answers) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    out += fields[i].label;
    out += answers[i].stored;
    out += "\r\n";
  }
  return out;
}

}  // namespace vorla::e2e
