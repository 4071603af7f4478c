#include "app/applications.h"

#include <array>
#include <cstdint>

#include "console/cp437.h"

namespace vorla {

namespace {

constexpr std::array<MenuChoice, 3> FORMS = {MenuChoice::WriterSupplier, MenuChoice::Courier,
                                             MenuChoice::DistributionSite};
constexpr char SQUARE = '\xFE';
constexpr char32_t REPLACEMENT = U'\uFFFD';

const MenuEntry& entry_of(MenuChoice form) { return MENU_ENTRIES[static_cast<size_t>(form)]; }

// A label without the blank that the writer/supplier form's first two
// labels have after the square: what every form's label of that question
// has in common.
std::string_view label_core(std::string_view label) {
  while (label.ends_with(' ')) label.remove_suffix(1);
  return label;
}

// The plain decimal the program writes for a number: no sign but a minus,
// no leading zero, no blank, within 16 bits.
bool is_written_number(std::string_view s) {
  const bool negative = s.starts_with('-');
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.size() > 5 || (s[0] == '0' && (s.size() > 1 || negative))) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return negative ? v <= 32768 : v <= 32767;
}

// What is wrong with a line that does not begin with the label of question
// `expected` (0-based) of `form`.
std::string label_problem(std::string_view line, MenuChoice form, size_t expected) {
  const size_t square = line.find(SQUARE);
  if (square == std::string_view::npos) return "has no label";
  const std::string_view prefix = line.substr(0, square + 1);
  const auto fields = form_for(form).fields;
  const std::string want = label_key(fields[expected].label);
  for (size_t j = 0; j < fields.size(); ++j)
    if (j != expected && label_core(fields[j].label) == prefix)
      return "has the label of question " + std::to_string(j + 1) + " (" +
             label_key(fields[j].label) + "), not " + want;
  for (MenuChoice other : FORMS)
    for (const FormField& f : form_for(other).fields)
      if (label_core(f.label) == prefix || f.label == line.substr(0, f.label.size()))
        return "has a label of another form (" + label_key(f.label) + "), not " + want;
  return "has no label";
}

// Decodes one UTF-8 sequence at the start of `s`: its code point and length,
// or length 0 where the bytes are no valid sequence.
std::pair<char32_t, size_t> decode_utf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t n = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (s.size() < n) return {0, 0};
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

bool is_control(char32_t c) { return c < 32 || c == 127; }

void append_caret(std::string& out, char32_t c) {
  out += '^';
  out += c == 127 ? '?' : static_cast<char>(c + 64);
}

void append_json_escape(std::string& out, char32_t c) {
  static constexpr char HEX[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  // The C1 controls too: some terminals act on them as on ESC sequences.
  if (is_control(c) || (c >= 0x80 && c < 0xA0)) {
    out += "\\u00";
    out += HEX[(c >> 4) & 0xF];
    out += HEX[c & 0xF];
  } else {
    append_utf8(out, c);
  }
}

// The character a CP437 byte stands for in text taken out of the program:
// the control codes as themselves (the PC's glyphs for them are what the
// screen draws, not what was typed), 0xFF as the no-break space it is.
char32_t cp437_character(unsigned char b) {
  if (is_control(b)) return b;
  if (b == 0xFF) return U'\u00A0';
  return CP437_TO_UNICODE[b];
}

}  // namespace

std::optional<MenuChoice> form_of_file_name(std::string_view name) {
  for (MenuChoice form : FORMS)
    if (entry_of(form).file_name == name) return form;
  return std::nullopt;
}

std::string_view form_key(MenuChoice form) {
  switch (form) {
    case MenuChoice::Courier:
      return "courier";
    case MenuChoice::DistributionSite:
      return "site";
    case MenuChoice::WriterSupplier:
      break;
  }
  return "writer";
}

std::string_view form_title(MenuChoice form) { return entry_of(form).text; }

Application read_application(MenuChoice form, std::string_view bytes) {
  Application app;
  app.form = form;
  const auto fields = form_for(form).fields;
  auto fail = [&app](size_t line_no, const std::string& what) {
    app.answers.clear();
    app.problem = "not an answer file: line " + std::to_string(line_no) + " " + what;
    return app;
  };
  size_t pos = 0;
  for (size_t line_no = 1; pos < bytes.size(); ++line_no) {
    const size_t lf = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    if (line.find('\0') != std::string_view::npos) return fail(line_no, "holds a NUL byte");
    if (lf == std::string_view::npos)
      return fail(line_no, "has no CR LF at its end (cut off, or still being written)");
    if (!line.ends_with('\r')) return fail(line_no, "ends in LF without CR");
    line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return fail(line_no, "holds a CR");
    const size_t k = app.answers.size();
    if (k == fields.size())
      return fail(line_no,
                  "is one more than the form's " + std::to_string(fields.size()) + " questions");
    const FormField& field = fields[k];
    if (!line.starts_with(field.label)) return fail(line_no, label_problem(line, form, k));
    const std::string_view answer = line.substr(field.label.size());
    if (field.kind == FieldKind::Number && !is_written_number(answer))
      return fail(line_no,
                  std::string("(").append(label_key(field.label)).append(") holds no number"));
    app.answers.emplace_back(answer);
    pos = lf + 1;
  }
  return app;
}

std::optional<Application> read_unnamed_application(std::string_view bytes) {
  std::optional<Application> found;
  for (MenuChoice form : FORMS) {
    Application app = read_application(form, bytes);
    if (!app.problem.empty()) continue;
    if (found) return std::nullopt;
    found = std::move(app);
  }
  return found;
}

std::string display_text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char ch : cp437) {
    const char32_t c = cp437_character(static_cast<unsigned char>(ch));
    if (is_control(c))
      append_caret(out, c);
    else
      append_utf8(out, c);
  }
  return out;
}

size_t display_width(std::string_view utf8) {
  size_t n = 0;
  for (char ch : utf8)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

std::string fit_width(std::string_view utf8, size_t width) {
  if (display_width(utf8) <= width) return std::string(utf8);
  if (width == 0) return {};
  // Keep width - 1 characters, then the ellipsis.
  size_t kept = 0;
  size_t end = 0;
  for (; end < utf8.size(); ++end) {
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
    if (kept == width - 1) break;
    ++kept;
  }
  std::string out(utf8.substr(0, end));
  out += "\u2026";
  return out;
}

std::string label_key(std::string_view label) {
  label = label_core(label);
  if (label.ends_with(SQUARE)) label.remove_suffix(1);
  if (label.ends_with('-')) label.remove_suffix(1);
  while (label.ends_with(' ')) label.remove_suffix(1);
  return std::string(label);
}

std::string json_string_cp437(std::string_view cp437) {
  std::string out = "\"";
  for (char ch : cp437) append_json_escape(out, cp437_character(static_cast<unsigned char>(ch)));
  out += '"';
  return out;
}

std::string json_string_utf8(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const auto [c, n] = decode_utf8(bytes);
    append_json_escape(out, n == 0 ? REPLACEMENT : c);
    bytes.remove_prefix(n == 0 ? 1 : n);
  }
  out += '"';
  return out;
}

std::string display_path(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const auto [c, n] = decode_utf8(bytes);
    // The C1 controls (CSI among them) act on some terminals as ESC does.
    if (n == 0 || (c >= 0x80 && c < 0xA0))
      append_utf8(out, REPLACEMENT);
    else if (is_control(c))
      append_caret(out, c);
    else
      append_utf8(out, c);
    bytes.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

}  // namespace vorla
