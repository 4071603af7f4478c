/*
 * Runs an application form. form_for picks the field table and screen pages for the menu choice.
 * run_form paints the first page, creates the answer file, then visits the fields in table order,
 * reading each at its screen position and writing one label-and-answer line per field. Number
 * fields are asked again until the entry fits a signed 16-bit value. Each console or file step is
 * followed by check_io.
 */
#include "forms/form.h"

#include <limits>
#include <optional>
#include <string>

#include "images/images.h"

namespace vorla {

// The small square of every label is the byte 0xFE.
#define SQ "\xFE"

// Each entry holds the answer's column and row, the kind of entry, and the label written before
// the answer in the file; run_form visits them in this order, so the file's lines follow it too.
const std::array<FormField, 11> WRITER_FIELDS = {{
    {20, 13, FieldKind::Text, "NAME -" SQ " ", "Real Full Name"},
    {12, 14, FieldKind::Text, "HANDLE -" SQ " ", "Handle"},
    {9, 15, FieldKind::Number, "AGE -" SQ, "Age"},
    {14, 16, FieldKind::Text, "VOICE -" SQ, "Voice #"},
    {16, 17, FieldKind::Text, "LOCATION -" SQ, "City/State"},
    {14, 18, FieldKind::Text, "COMPUTER -" SQ, "Computer"},
    {18, 19, FieldKind::Text, "AFFILS -" SQ, "Group Affils"},
    {7, 21, FieldKind::Text, "BOARD REF 1 -" SQ, "Board Referances : 1."},
    {7, 22, FieldKind::Text, "BOARD REF 2 -" SQ, "Board Referances : 2."},
    {7, 23, FieldKind::Text, "BOARD REF 3 -" SQ, "Board Referances : 3."},
    {32, 24, FieldKind::Text, "CONTRIBUTE -" SQ, "What can you supply a week"},
}};

const std::array<FormField, 11> COURIER_FIELDS = {{
    {20, 13, FieldKind::Text, "NAME -" SQ, "Real Full Name"},
    {12, 14, FieldKind::Text, "HANDLE -" SQ, "Handle"},
    {9, 15, FieldKind::Number, "AGE -" SQ, "Age"},
    {14, 16, FieldKind::Text, "VOICE -" SQ, "Voice #"},
    {16, 17, FieldKind::Text, "LOCATION -" SQ, "City/State"},
    {37, 18, FieldKind::Number, "DATA LINES -" SQ, "How many data lines do you have"},
    {28, 19, FieldKind::Text, "MODEM -" SQ, "Modem Type/Speed/Class"},
    {32, 20, FieldKind::Text, "Call LD -" SQ, "Will you Call LD Every Day"},
    {7, 22, FieldKind::Text, "USER REFERANCE 1 -" SQ, "User Referances : 1."},
    {7, 23, FieldKind::Text, "USER REFERANCE 2 -" SQ, "User Referances : 2."},
    {18, 24, FieldKind::Text, "PHREAK -" SQ, "Phreak Calls"},
}};

// From the twelfth entry on, the fields are on the second page, so their rows start again at 13;
// SITE_FORM's page2_first_field of 12 must keep pointing at the NODES entry if entries are added
// or moved.
const std::array<FormField, 25> SITE_FIELDS = {{
    {20, 13, FieldKind::Text, "NAME -" SQ, "Real Full Name"},
    {12, 14, FieldKind::Text, "HANDLE -" SQ, "Handle"},
    {9, 15, FieldKind::Number, "AGE -" SQ, "Age"},
    {14, 16, FieldKind::Text, "VOICE -" SQ, "Voice #"},
    {16, 17, FieldKind::Text, "LOCATION -" SQ, "City/State"},
    {14, 18, FieldKind::Text, "COMPUTER -" SQ, "Computer"},
    {18, 19, FieldKind::Text, "AFFILIATIONS -" SQ, "Group Affils"},
    {7, 21, FieldKind::Text, "BOARD REFERANCE 1 -" SQ, "User Referances : 1."},
    {7, 22, FieldKind::Text, "BOARD REFERANCE 2 -" SQ, "User Referances : 2."},
    {7, 23, FieldKind::Text, "BOARD REFERANCE 3 -" SQ, "User Referances : 3."},
    {17, 24, FieldKind::Text, "BOARD NAME -" SQ, "Name of BBS"},
    {21, 13, FieldKind::Number, "NODES -" SQ, "Number of Nodes"},
    {18, 14, FieldKind::Text, "MEGS -" SQ, "Megs On-Line"},
    {22, 15, FieldKind::Text, "MODEM -" SQ, "Modem Type/Speed"},
    {21, 16, FieldKind::Number, "# USERS -" SQ, "Number of Users"},
    {16, 17, FieldKind::Number, "% LD -" SQ, "Percent LD"},
    {14, 18, FieldKind::Text, "SOFTWARE -" SQ, "Software"},
    {5, 20, FieldKind::Text, "WAREZ -" SQ, "Do you Carry : Warez"},
    {15, 20, FieldKind::Text, "HP -" SQ, "Do you Carry : H/P"},
    {23, 20, FieldKind::Text, "CONSOLE -" SQ, "Do you Carry : Console"},
    {35, 20, FieldKind::Text, "PD -" SQ, "Do you Carry : PD"},
    {14, 21, FieldKind::Text, "NETWORKS -" SQ, "Networks"},
    {29, 22, FieldKind::Text, "BOARD COMMENT 1 -" SQ, "Board Affils / Comments"},
    {5, 23, FieldKind::Text, "BOARD COMMENT 2 -" SQ, "Board Affils / Comments : line 2"},
    {5, 24, FieldKind::Text, "BOARD COMMENT 3 -" SQ, "Board Affils / Comments : line 3"},
}};

#undef SQ

// With no second page, page2_first_field is 0, which the field counter in run_form (starting at 1)
// never reaches, so the null page is never painted.
const ApplicationForm WRITER_FORM = {&WRITER_FORM_SCREEN, nullptr, 0, WRITER_FIELDS};
const ApplicationForm COURIER_FORM = {&COURIER_FORM_SCREEN, nullptr, 0, COURIER_FIELDS};
const ApplicationForm SITE_FORM = {&SITE_FORM_SCREEN_1, &SITE_FORM_SCREEN_2, 12, SITE_FIELDS};

// Any choice other than Courier and DistributionSite, WriterSupplier included, gets the writer
// form.
const ApplicationForm& form_for(MenuChoice choice) {
  switch (choice) {
    case MenuChoice::Courier:
      return COURIER_FORM;
    case MenuChoice::DistributionSite:
      return SITE_FORM;
    case MenuChoice::WriterSupplier:
      break;
  }
  return WRITER_FORM;
}

// The label is written as it stands, with no separator added, and the answer is cut to
// MAX_ANSWER_LENGTH bytes; the three file writes are checked together afterwards.
void write_answer_line(Console& con, AnswerFile& file, std::string_view label,
                       std::string_view answer) {
  con.files().write_text(file, label);
  con.files().write_text(file, answer.substr(0, MAX_ANSWER_LENGTH));
  con.files().end_line(file);
  con.check_io();
}

void write_answer_line(Console& con, AnswerFile& file, std::string_view label, int16_t answer) {
  con.files().write_text(file, label);
  con.files().write_number(file, answer);
  con.files().end_line(file);
  con.check_io();
}

namespace {

// The value of an entry at a Number field, by the number rule's tokens: the
// first word of the line, the rest dropped. Nothing when the field must ask
// again: no word at all, a word that is no number, or a number that does
// not fit the answer's signed 16 bits.
std::optional<int16_t> number_answer(std::string_view entry) {
  // Parsed into 32 bits so that out-of-range entries can be told apart: an entry whose number
  // parses but lies above 32767, such as 40000, is refused and asked again, while 25 comes back as
  // 25.
  int32_t value = 0;
  if (!parse_number(first_word(entry), value)) return std::nullopt;
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    return std::nullopt;
  return static_cast<int16_t>(value);
}

// Reads a Number field at the cursor until an entry gives a number. A
// refused entry rings the bell and vanishes: every cell it or its line end
// touched shows again what the form drew, and the cursor is back on the
// field for the next try.
int16_t read_number_answer(Console& con) {
  // The cells and cursor are copied before the first try, so each refused entry can be wiped by
  // putting the copy back.
  const TextScreen drawn = con.cells();
  const int x = con.where_x();
  const int y = con.where_y();
  for (;;) {
    const std::string entry = con.read_line();
    con.check_io();
    if (const auto value = number_answer(entry)) return *value;
    con.screen() = drawn;
    con.goto_xy(x, y);
    // Byte 7 is the bell; it is written only after the cursor is back on the field.
    con.write_char(7);
    con.check_io();
  }
}

}  // namespace

void run_form(Console& con, MenuChoice choice, AnswerFile& file) {
  const ApplicationForm& form = form_for(choice);
  con.clear_screen();
  paint_image(con.screen(), *form.first_page);
  con.goto_xy(form.fields[0].x, form.fields[0].y);
  con.files().create(file);
  con.check_io();
  // k counts from 1 to match page2_first_field. The first field's cursor was placed before the
  // file was created, so the move is skipped for it.
  for (size_t k = 1; k <= form.fields.size(); ++k) {
    const FormField& field = form.fields[k - 1];
    if (k > 1) {
      if (static_cast<int>(k) == form.page2_first_field)
        paint_image(con.screen(), *form.second_page);
      con.goto_xy(field.x, field.y);
    }
    if (field.kind == FieldKind::Text) {
      const std::string answer = con.read_line();
      con.check_io();
      write_answer_line(con, file, field.label, answer);
    } else {
      // read_number_answer does not return until an entry is accepted.
      write_answer_line(con, file, field.label, read_number_answer(con));
    }
  }
  // The file is closed only after the last field's line is written.
  con.files().close(file);
  con.check_io();
}

}  // namespace vorla
