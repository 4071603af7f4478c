#include "app/applications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/answer_directory.h"
#include "images/images.h"

namespace vorla {
namespace {

using namespace std::string_literals;

constexpr MenuChoice FORMS[] = {MenuChoice::WriterSupplier, MenuChoice::Courier,
                                MenuChoice::DistributionSite};

// A made-up answer for question k of a form: a number where it asks one.
std::string answer_for(const FormField& f, size_t k) {
  if (f.kind == FieldKind::Number) return std::to_string(static_cast<int>(k) * 7 - 20);
  return "answer " + std::to_string(k + 1);
}

// The file the program leaves after the first `answered` questions.
std::string file_of(MenuChoice form, size_t answered) {
  std::string out;
  const auto fields = form_for(form).fields;
  for (size_t k = 0; k < answered; ++k)
    out += std::string(fields[k].label) + answer_for(fields[k], k) + "\r\n";
  return out;
}

// Every form, whole and cut after each question: the answers read back in
// order, whole only at the end.
TEST(ReadApplication, EveryFormWholeAndCutAfterEachQuestion) {
  for (MenuChoice form : FORMS) {
    const auto fields = form_for(form).fields;
    for (size_t answered = 0; answered <= fields.size(); ++answered) {
      SCOPED_TRACE(std::string(form_key(form)) + " after " + std::to_string(answered));
      const Application app = read_application(form, file_of(form, answered));
      ASSERT_EQ(app.problem, "");
      ASSERT_EQ(app.answers.size(), answered);
      for (size_t k = 0; k < answered; ++k) EXPECT_EQ(app.answers[k], answer_for(fields[k], k));
      EXPECT_EQ(app.whole(), answered == fields.size());
      // Its name tells the form; without one, its lines do once they differ
      // from every other form's (the writer's blank after NAME's square
      // reads as the start of an answer in the others: line 7 tells).
      const auto unnamed = read_unnamed_application(file_of(form, answered));
      const bool telling = answered >= (form == MenuChoice::WriterSupplier ? 7u : 6u);
      EXPECT_EQ(unnamed.has_value(), telling);
      if (unnamed) {
        EXPECT_EQ(unnamed->form, form);
      }
    }
  }
}

TEST(ReadApplication, AnswersAreTheBytesAfterTheLabel) {
  // The writer's NAME label ends in a blank; a blank typed before the
  // answer is the answer's; an empty answer is the label alone.
  const std::string bytes = std::string("NAME -\xFE  Jo \xFE\x01\xFF\r\n") + "HANDLE -\xFE \r\n";
  const Application app = read_application(MenuChoice::WriterSupplier, bytes);
  ASSERT_EQ(app.problem, "");
  ASSERT_EQ(app.answers.size(), 2u);
  EXPECT_EQ(app.answers[0], " Jo \xFE\x01\xFF");
  EXPECT_EQ(app.answers[1], "");
}

TEST(ReadApplication, NumbersAsTheProgramWritesThem) {
  struct Case {
    const char* age;
    bool taken;
  };
  const Case table[] = {{"0", true},      {"7", true},       {"-5", true},      {"32767", true},
                        {"-32768", true}, {"32768", false},  {"-32769", false}, {"007", false},
                        {"+7", false},    {"-0", false},     {"", false},       {"12 years", false},
                        {"1e3", false},   {"123456", false}, {"-", false}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.age);
    const std::string bytes =
        "NAME -\xFEJo\r\nHANDLE -\xFEJ\r\nAGE -\xFE" + std::string(c.age) + "\r\n";
    const Application app = read_application(MenuChoice::Courier, bytes);
    if (c.taken) {
      EXPECT_EQ(app.problem, "");
      EXPECT_EQ(app.answers.size(), 3u);
    } else {
      EXPECT_EQ(app.problem, "not an answer file: line 3 (AGE) holds no number");
      EXPECT_TRUE(app.answers.empty());
    }
  }
}

TEST(ReadApplication, WhatIsNoAnswerFileIsToldByLine) {
  const std::string courier = file_of(MenuChoice::Courier, 5);
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const std::vector<Case> table = {
      {"foreign first line", "[core]\r\n", "line 1 has no label"},
      {"binary",
       "NAME -\xFEJo\r\n\x7F"
       "ELF\x02\x01\x00\x00"s,
       "line 2 holds a NUL byte"},
      {"no label on line 3", "NAME -\xFEJo\r\nHANDLE -\xFEJ\r\nhello\r\n", "line 3 has no label"},
      {"an unknown label", "NAME -\xFEJo\r\nWHO -\xFEJ\r\n", "line 2 has no label"},
      {"another form's line",
       courier + "COMPUTER -\xFE"
                 "PC\r\n",
       "line 6 has a label of another form (COMPUTER), not DATA LINES"},
      {"out of order",
       "NAME -\xFEJo\r\nAGE -\xFE"
       "12\r\n",
       "line 2 has the label of question 3 (AGE), not HANDLE"},
      {"no CR LF at the end", "NAME -\xFEJo\r\nHANDLE -\xFEJ",
       "line 2 has no CR LF at its end (cut off, or still being written)"},
      {"LF alone", "NAME -\xFEJo\n", "line 1 ends in LF without CR"},
      {"a CR inside", "NAME -\xFEJo\rX\r\n", "line 1 holds a CR"},
      {"an empty line", "\r\n", "line 1 has no label"},
      {"a line too many", file_of(MenuChoice::Courier, 11) + "PHREAK -\xFEY\r\n",
       "line 12 is one more than the form's 11 questions"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Application app = read_application(MenuChoice::Courier, c.bytes);
    EXPECT_EQ(app.problem, std::string("not an answer file: ") + c.problem);
    EXPECT_TRUE(app.answers.empty());
    EXPECT_FALSE(app.whole());
  }
}

TEST(ReadApplication, TheWritersNameLineInAnotherFormsFile) {
  // The writer's label has a blank after the square, the others' none: the
  // blank then starts the answer, a courier file stays a courier file.
  const Application courier =
      read_application(MenuChoice::Courier, std::string("NAME -\xFE Jo\r\n"));
  ASSERT_EQ(courier.problem, "");
  EXPECT_EQ(courier.answers[0], " Jo");
  const Application writer =
      read_application(MenuChoice::WriterSupplier, std::string("NAME -\xFEJo\r\n"));
  EXPECT_EQ(writer.problem,
            "not an answer file: line 1 has a label of another form (NAME), not NAME");
}

TEST(FormFiles, ExactNames) {
  EXPECT_EQ(form_of_file_name("VORLA-W.APP"), MenuChoice::WriterSupplier);
  EXPECT_EQ(form_of_file_name("VORLA-C.app"), MenuChoice::Courier);
  EXPECT_EQ(form_of_file_name("Vorla-D.APP"), MenuChoice::DistributionSite);
  for (const char* other : {"vorla-w.app", "VORLA-C.APP", "Vorla-D.APP~", "", "VORLA-W"})
    EXPECT_EQ(form_of_file_name(other), std::nullopt) << other;
}

// Every CP437 byte as text to show: the glyphs from 0x80 up, 0xFE the
// square, control bytes in caret form.
TEST(DisplayText, GlyphsAndCarets) {
  struct Case {
    std::string cp437;
    const char* utf8;
  };
  const Case table[] = {
      {"Jo", "Jo"},
      {"\x80\x81\x82\x9B\xA8", "Çüé¢¿"},
      {"\xB0\xB3\xC4\xDB\xDF", "░│─█▀"},
      {"\xE0\xE1\xE3\xEA\xFB\xFD", "αßπΩ√²"},
      {"\xFE", "■"},
      {"\xFF", "\u00A0"},
      {"\x01\x07\x1B[31m\x1F", "^A^G^[[31m^_"},
      {"\x7F", "^?"},
      {std::string("\x00", 1), "^@"},
  };
  for (const Case& c : table) EXPECT_EQ(display_text(c.cp437), c.utf8);
  // No byte from 0x80 up becomes a control character or a byte left alone.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string text = display_text(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(display_width(text), 1u) << b;
    EXPECT_GE(static_cast<unsigned char>(text[0]), 0xC2) << b;
  }
}

TEST(DisplayText, CutWithAnEllipsis) {
  EXPECT_EQ(fit_width("Jo Example", 10), "Jo Example");
  EXPECT_EQ(fit_width("Jo Example", 9), "Jo Examp…");
  EXPECT_EQ(fit_width("ÇüéÇüé", 4), "Çüé…");
  EXPECT_EQ(fit_width("Jo", 1), "…");
  EXPECT_EQ(fit_width("Jo", 0), "");
}

TEST(DisplayPath, ControlAndInvalidBytes) {
  EXPECT_EQ(display_path("20261213-031522-1/VORLA-W.APP"), "20261213-031522-1/VORLA-W.APP");
  EXPECT_EQ(display_path("a\x1b]0;x\x07"), "a^[]0;x^G");
  EXPECT_EQ(display_path("caf\xE9/\xC2\x9B"), "caf\uFFFD/\uFFFD");
  EXPECT_EQ(display_path("café"), "café");
}

TEST(Json, Strings) {
  EXPECT_EQ(json_string_cp437("Jo \"J\" \\ \x82\xFE"), "\"Jo \\\"J\\\" \\\\ é■\"");
  EXPECT_EQ(json_string_cp437("\x01\x1b\x7f\t"), "\"\\u0001\\u001b\\u007f\\t\"");
  EXPECT_EQ(json_string_cp437("\xFF"), "\"\u00A0\"");
  EXPECT_EQ(json_string_utf8("a/caf\xC3\xA9"), "\"a/café\"");
  EXPECT_EQ(json_string_utf8("x\xE9y\n"), "\"x\uFFFDy\\n\"");
  EXPECT_EQ(json_string_utf8("\xC2\x9B[1m"), "\"\\u009b[1m\"");
}

TEST(Json, LabelKeys) {
  const std::pair<std::string_view, const char*> table[] = {
      {WRITER_FIELDS[0].label, "NAME"},     {WRITER_FIELDS[7].label, "BOARD REF 1"},
      {COURIER_FIELDS[7].label, "Call LD"}, {SITE_FIELDS[14].label, "# USERS"},
      {SITE_FIELDS[15].label, "% LD"},      {COURIER_FIELDS[8].label, "USER REFERANCE 1"},
  };
  for (const auto& [label, key] : table) EXPECT_EQ(label_key(label), key);
  // Within a form no two labels give the same key.
  for (MenuChoice form : FORMS) {
    const auto fields = form_for(form).fields;
    for (size_t i = 0; i < fields.size(); ++i)
      for (size_t j = i + 1; j < fields.size(); ++j)
        EXPECT_NE(label_key(fields[i].label), label_key(fields[j].label));
  }
}

// The question texts are the form pages' own words: the part before " : "
// on the field's row or above it, the part after it (a "1." of a numbered
// list, an item after its heading) on the field's row.
TEST(Questions, AreTheWordsOfTheFormsPages) {
  struct Page {
    MenuChoice form;
    const CrunchedImage* image;
    size_t from, to;
  };
  const Page pages[] = {{MenuChoice::WriterSupplier, &WRITER_FORM_SCREEN, 0, 11},
                        {MenuChoice::Courier, &COURIER_FORM_SCREEN, 0, 11},
                        {MenuChoice::DistributionSite, &SITE_FORM_SCREEN_1, 0, 11},
                        {MenuChoice::DistributionSite, &SITE_FORM_SCREEN_2, 11, 25}};
  for (const Page& p : pages) {
    TextScreen screen{};
    paint_image(screen, *p.image);
    auto row = [&screen](int y) {
      std::string s;
      for (int x = 1; x <= SCREEN_COLS; ++x) s += static_cast<char>(screen[cell_index(x, y)].ch);
      return s;
    };
    const auto fields = form_for(p.form).fields;
    for (size_t k = p.from; k < p.to; ++k) {
      const FormField& f = fields[k];
      SCOPED_TRACE(std::string(f.question));
      const std::string_view q = f.question;
      const size_t sep = q.find(" : ");
      const std::string_view head = q.substr(0, sep);
      bool found = false;
      for (int y = 13; y <= f.y && !found; ++y) found = row(y).find(head) != std::string::npos;
      EXPECT_TRUE(found) << "not on the page at or above row " << f.y;
      if (sep == std::string_view::npos) {
        EXPECT_NE(row(f.y).find(head), std::string::npos) << "not on row " << f.y;
      } else if (const std::string_view item = q.substr(sep + 3); !item.starts_with("line ")) {
        EXPECT_NE(row(f.y).find(item), std::string::npos) << "not on row " << f.y;
      }
    }
  }
}

TEST(SessionNames, TimeFromTheName) {
  struct Case {
    const char* name;
    const char* when;  // nullptr: not a session directory's name
  };
  const Case table[] = {
      {"20261213-031522-4711", "2026-12-13T03:15:22Z"},
      {"20261213-031522-4711-2", "2026-12-13T03:15:22Z"},
      {"19700101-000000-1", "1970-01-01T00:00:00Z"},
      {"20240229-235959-77", "2024-02-29T23:59:59Z"},
      {"20230229-120000-77", nullptr},
      {"20261313-031522-4711", nullptr},
      {"20261213-246000-4711", nullptr},
      {"20261213-031522-", nullptr},
      {"20261213-031522-47x1", nullptr},
      {"20261213-031522-4711-", nullptr},
      {"lost+found", nullptr},
      {"2026121-031522-4711", nullptr},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const auto t = session_time(c.name);
    ASSERT_EQ(t.has_value(), c.when != nullptr);
    if (t) {
      EXPECT_EQ(utc_text(*t, true), c.when);
    }
  }
  EXPECT_EQ(utc_text(1796786122, false), "2026-12-09");
  EXPECT_EQ(utc_text(-1, true), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace vorla
