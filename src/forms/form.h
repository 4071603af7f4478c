// The three application forms: their questions, and filling one in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "forms/menu.h"
#include "forms/number_rule.h"
#include "images/crunch.h"

namespace vorla {

enum class FieldKind : uint8_t { Text, Number };

struct FormField {
  int x;  // input position: the first dot of the question's area
  int y;
  FieldKind kind;
  std::string_view label;     // CP437 bytes written ahead of the answer
  std::string_view question;  // the question as the form's page asks it
};

struct ApplicationForm {
  const CrunchedImage* first_page;
  const CrunchedImage* second_page;  // nullptr for a one-page form
  int page2_first_field;             // 1-based; 0 for a one-page form
  std::span<const FormField> fields;
};

inline constexpr size_t MAX_ANSWER_LENGTH = 255;

extern const std::array<FormField, 11> WRITER_FIELDS;
extern const std::array<FormField, 11> COURIER_FIELDS;
extern const std::array<FormField, 25> SITE_FIELDS;
extern const ApplicationForm WRITER_FORM;
extern const ApplicationForm COURIER_FORM;
extern const ApplicationForm SITE_FORM;

const ApplicationForm& form_for(MenuChoice choice);

// Runs the chosen form to its last question; returns once its file is closed.
void run_form(Console& con, MenuChoice choice, AnswerFile& file);

// One answer line: label, answer, CR LF.
void write_answer_line(Console& con, AnswerFile& file, std::string_view label,
                       std::string_view answer);
void write_answer_line(Console& con, AnswerFile& file, std::string_view label, int16_t answer);

}  // namespace vorla
