// The whole program over any key stream. Input: a mode byte ("C" for raw
// CP437 input and output, anything else for UTF-8), then at most 2 KiB of
// keys, scripted as in fuzz_common.h (so Ctrl-C, a break, never comes).
// Promises: the program ends, with exit code 0 (the farewell), 255 (the
// input ran out) or 106 (a number field got no number); the terminal is put
// back; every answer file it wrote has the name of a form and holds whole
// lines of that form in field order (label, answer, CR LF: a text answer of
// 0 to 126 codes of 32 and up, a number in plain decimal within 16 bits);
// and after the farewell its credit line is on the screen and every form that
// was started was finished.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "forms/farewell.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "fuzz_common.h"

namespace vorla::fuzz {
namespace {

std::span<const FormField> fields_of_file(const std::string& name) {
  for (size_t i = 0; i < MENU_ENTRIES.size(); ++i)
    if (MENU_ENTRIES[i].file_name == name) return form_for(static_cast<MenuChoice>(i)).fields;
  fail("an answer file with the name of no form");
}

bool plain_int16(std::string_view s) {
  if (s.empty()) return false;
  const size_t digits = s[0] == '-' ? 1 : 0;
  if (digits == s.size()) return false;
  if (s[digits] == '0' && (s.size() > digits + 1 || digits == 1)) return false;  // 007, -0
  for (size_t i = digits; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  int value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size() && value >= -32768 && value <= 32767;
}

// Checks a file's lines; returns how many there are.
size_t check_answer_file(std::string_view text, std::span<const FormField> fields) {
  size_t k = 0;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    check(end != std::string_view::npos, "an answer file that does not end in CR LF");
    check(k < fields.size(), "an answer file with more lines than its form has fields");
    const std::string_view line = text.substr(0, end);
    const std::string_view label = fields[k].label;
    check(line.substr(0, label.size()) == label, "an answer line without its field's label");
    const std::string_view answer = line.substr(label.size());
    if (fields[k].kind == FieldKind::Number) {
      check(plain_int16(answer), "a number answer that is not plain 16-bit decimal");
    } else {
      check(answer.size() <= MAX_LINE_LENGTH, "a text answer longer than 126");
      for (char c : answer) check(static_cast<uint8_t>(c) >= 32, "a control code in an answer");
    }
    text.remove_prefix(end + 2);
    ++k;
  }
  return k;
}

}  // namespace
}  // namespace vorla::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorla;
  using namespace vorla::fuzz;
  constexpr size_t MAX_KEYS = 2048;
  if (size < 1 || size > 1 + MAX_KEYS) return -1;
  const bool cp437 = data[0] == 'C';
  const size_t keys = size - 1;

  // The most an honest run does: the farewell's wave watched through pauses
  // of a second, about 230 device calls a byte.
  CheckedDevice dev(cp437, 20'000 + 1000 * static_cast<long>(keys));
  script_keys(dev, data + 1, keys);
  const int code = run_program(dev);
  check(code == 0 || code == 255 || code == IO_BAD_NUMBER, "an unexpected exit code");
  check(dev.released, "the terminal was not put back");
  if (code == 0) {
    for (size_t i = 0; i < CREDIT_TEXT.size(); ++i)
      check(dev.last.cells[static_cast<size_t>(cell_index(60, 18)) + i].ch ==
                static_cast<uint8_t>(CREDIT_TEXT[i]),
            "the farewell ended without its credit on the screen");
  }
  for (const auto& [name, text] : dev.files) {
    const std::span<const FormField> fields = fields_of_file(name);
    const size_t lines = check_answer_file(text, fields);
    if (code == 0) check(lines == fields.size(), "a form's file incomplete after the farewell");
  }
  return 0;
}
