// Collected applications read back: an answer file checked line by line
// against its form's questions, and its answers as text a person or a
// script can take (UTF-8, JSON).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "forms/menu.h"

namespace vorla {

// No answer file the program writes comes near this; anything larger is
// not read.
inline constexpr size_t MAX_ANSWER_FILE_BYTES = 64 * 1024;

// The form whose answer file has this exact name, if any.
std::optional<MenuChoice> form_of_file_name(std::string_view name);

// The form's short name: "writer", "courier" or "site".
std::string_view form_key(MenuChoice form);

// The form's title as its page shows it, in capitals.
std::string_view form_title(MenuChoice form);

// What an answer file holds. The answers are the bytes after each line's
// label, in the form's order: answers.size() questions were answered. A
// file the program did not write the way it writes (a line that is not the
// next question's, no CR LF, a NUL byte, a number field that holds none)
// has a problem, and nothing of it counts.
struct Application {
  MenuChoice form = MenuChoice::WriterSupplier;
  std::vector<std::string> answers;  // CP437 bytes, as typed
  std::string problem;               // empty: a sound answer file

  const ApplicationForm& questions() const { return form_for(form); }
  bool whole() const { return problem.empty() && answers.size() == questions().fields.size(); }
};

// Checks `bytes` as the answer file of `form`.
Application read_application(MenuChoice form, std::string_view bytes);

// A file whose name tells no form: the one form it reads soundly as, if
// exactly one does.
std::optional<Application> read_unnamed_application(std::string_view bytes);

// CP437 bytes as UTF-8 text to show: each byte as its PC glyph (0xFE as the
// small square, 0xFF as a no-break space), a control byte (0-31, 127) in its
// caret form (^A, ^[, ^?), so nothing reaches a terminal that acts on it.
std::string display_text(std::string_view cp437);

// The number of characters a terminal shows for UTF-8 text made by
// display_text.
size_t display_width(std::string_view utf8);

// Text from display_text, cut to at most `width` characters; a cut ends in
// an ellipsis.
std::string fit_width(std::string_view utf8, size_t width);

// A label as a key for scripts: without the square and the " -" before it,
// and without blanks at the ends ("NAME -\xFE " gives "NAME").
std::string label_key(std::string_view label);

// A JSON string literal, quotes included, of CP437 bytes: every byte as its
// Unicode character, control bytes as \u escapes of themselves.
std::string json_string_cp437(std::string_view cp437);

// A JSON string literal of bytes that should be UTF-8 (a path): valid
// sequences are kept, an invalid byte becomes U+FFFD.
std::string json_string_utf8(std::string_view bytes);

// A path's bytes made safe to show: a control byte in caret form, an
// invalid UTF-8 byte as U+FFFD.
std::string display_path(std::string_view bytes);

}  // namespace vorla
