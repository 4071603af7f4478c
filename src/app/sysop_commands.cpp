/*
 * Carries out the sysop's two commands. list_applications finds the answer files under a directory
 * through AnswerDirectory and sorts them by time, then path. It reads each file and writes one
 * aligned row, or one JSON line, per file, telling on err about each one it skips.
 * show_application reads one file and prints its form's questions beside the answers, taking the
 * form from the file name or, failing that, from the lines. Both end through finish, which turns a
 * failed output stream into an exit code of its own.
 */
#include "app/sysop_commands.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/answer_directory.h"
#include "app/applications.h"
#include "app/command_line.h"

namespace vorla {

namespace {

// The day is enough in a line for a person: the session directory's name
// in the path has the time to the second, as has the JSON.
constexpr size_t WHEN_WIDTH = 10;  // 2026-12-13
constexpr size_t FORM_WIDTH = 7;   // courier
constexpr size_t STATE_WIDTH = 5;  // whole, 11/25
constexpr size_t MIN_APPLICANT_WIDTH = 20;
constexpr std::string_view NOT_ANSWERED = "(not answered)";

// Pads by display_width rather than by bytes; text already at or over width is returned unchanged,
// not cut.
std::string padded(std::string text, size_t width) {
  const size_t w = display_width(text);
  if (w < width) text.append(width - w, ' ');
  return text;
}

std::string_view trimmed(std::string_view s) {
  while (s.starts_with(' ')) s.remove_prefix(1);
  while (s.ends_with(' ')) s.remove_suffix(1);
  return s;
}

// An index past the answers given yields an empty string, so a form left early still lists.
std::string answer_or_empty(const Application& app, size_t k) {
  return k < app.answers.size() ? display_text(trimmed(app.answers[k])) : std::string();
}

// "Name (Handle)" in at most `width` characters, each part cut as it must.
std::string applicant(const Application& app, size_t width) {
  const std::string name = answer_or_empty(app, 0);
  const std::string handle = answer_or_empty(app, 1);
  if (handle.empty()) return fit_width(name, width);
  const size_t hw = display_width(handle);
  if (name.empty()) return std::string("(").append(fit_width(handle, width - 2)).append(")");
  // The 3 is the space and the two parentheses around the handle.
  if (display_width(name) + hw + 3 <= width) return name + " (" + handle + ")";
  // When both do not fit, the handle gets a third of the room, but at least 4 and never more than
  // its own width. For example, with width 33 the room is (33-3)/3 = 10, so a 15-wide handle is
  // cut to 10 and the name to 20.
  const size_t handle_room = std::min(hw, std::max<size_t>(4, (width - 3) / 3));
  const std::string short_name = fit_width(name, width - 3 - handle_room);
  // The handle is fit to what the cut name leaves, which is more than handle_room when the name
  // came out narrower.
  return short_name + " (" + fit_width(handle, width - 3 - display_width(short_name)) + ")";
}

std::string state(const Application& app) {
  if (app.whole()) return "whole";
  // Answers given over questions, e.g. 11/25 for a form left after eleven answers.
  return std::to_string(app.answers.size()) + "/" + std::to_string(app.questions().fields.size());
}

std::string json_line(const FoundFile& f, const Application& app) {
  const auto fields = app.questions().fields;
  std::string out = "{\"when\":\"" + utc_text(f.when, true) + "\",\"form\":\"" +
                    std::string(form_key(app.form)) + "\",\"path\":" + json_string_utf8(f.path) +
                    ",\"whole\":" + (app.whole() ? "true" : "false") +
                    ",\"answered\":" + std::to_string(app.answers.size()) +
                    ",\"questions\":" + std::to_string(fields.size()) + ",\"answers\":{";
  for (size_t k = 0; k < app.answers.size(); ++k) {
    if (k > 0) out += ',';
    out += json_string_cp437(label_key(fields[k].label)) + ":";
    // A number field holds the program's plain decimal, checked on reading.
    out += fields[k].kind == FieldKind::Number ? app.answers[k] : json_string_cp437(app.answers[k]);
  }
  // Closes the answers object and then the file's object; each file is one line.
  out += "}}\n";
  return out;
}

struct ListRow {
  std::string when;
  std::string form;
  std::string state;
  std::string applicant;
  std::string path;
};

// The path comes last and is not padded, so a long path only makes its own line longer.
void write_row(std::ostream& out, const ListRow& r, size_t applicant_width) {
  std::string line = padded(r.when, WHEN_WIDTH) + " " + padded(r.form, FORM_WIDTH) + " " +
                     padded(r.state, STATE_WIDTH) + " " +
                     padded(fit_width(r.applicant, applicant_width), applicant_width) + " " +
                     r.path;
  out << line << '\n';
}

void tell(std::ostream& err, const std::string& where, const std::string& what) {
  err << PROGRAM_NAME << ": " << display_path(where) << ": " << what << '\n';
}

std::string joined(const std::string& dir, const std::string& path) {
  return dir + (dir.ends_with('/') ? "" : "/") + path;
}

// Flushing first makes a failure still in the buffer show in the stream's state; a failed output
// replaces any other exit code.
int finish(std::ostream& out, std::ostream& err, int code) {
  out.flush();
  if (!out) {
    err << PROGRAM_NAME << ": the output cannot be written\n";
    return EXIT_OUTPUT_FAILED;
  }
  return code;
}

}  // namespace

int list_applications(const std::string& dir, bool json, std::ostream& out, std::ostream& err) {
  AnswerDirectory d(dir);
  if (!d.error().empty()) {
    tell(err, dir, d.error());
    return EXIT_CANT_READ;
  }
  std::vector<FoundFile> files = d.find();
  // Oldest first; files of the same time, such as those of one session directory, fall into path
  // order.
  std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) {
    return a.when != b.when ? a.when < b.when : a.path < b.path;
  });

  size_t path_width = 0;
  for (const FoundFile& f : files) path_width = std::max(path_width, display_width(f.path));
  // The four are the spaces between the five columns.
  const size_t fixed = WHEN_WIDTH + FORM_WIDTH + STATE_WIDTH + 4;
  // The applicant column takes what LIST_WIDTH leaves after the fixed 26 columns and the widest
  // path, but never less than 20. For example, with a 30-wide path it gets LIST_WIDTH - 56 when
  // that is 20 or more.
  const size_t applicant_width = std::max(
      MIN_APPLICANT_WIDTH, LIST_WIDTH > fixed + path_width ? LIST_WIDTH - fixed - path_width : 0);
  if (!json) write_row(out, {"DAY (UTC)", "FORM", "DONE", "APPLICANT", "PATH"}, applicant_width);

  int code = 0;
  for (const FoundFile& f : files) {
    std::string problem = f.skipped;
    Application app;
    // Only an entry with a form and no reason to skip is read; read problems and parse problems
    // fall into the same skip handling below.
    if (problem.empty() && f.form) {
      const FileContents c = d.read(f);
      problem = c.problem;
      if (problem.empty()) {
        app = read_application(*f.form, c.bytes);
        problem = app.problem;
      }
    }
    if (!problem.empty()) {
      // One skipped file is enough to make the exit code EXIT_SKIPPED, while the other files are
      // still listed.
      code = EXIT_SKIPPED;
      tell(err, joined(dir, f.path), "skipped: " + problem);
      // In JSON a skipped file is told only on err, so the output holds nothing but answer lines.
      if (!json)
        write_row(out,
                  {utc_text(f.when, false), f.form ? std::string(form_key(*f.form)) : "-", "-",
                   "skipped: " + problem, display_path(f.path)},
                  applicant_width);
      continue;
    }
    if (json) {
      out << json_line(f, app);
    } else {
      write_row(out,
                {utc_text(f.when, false), std::string(form_key(app.form)), state(app),
                 applicant(app, applicant_width), display_path(f.path)},
                applicant_width);
    }
    // A failed output ends the loop early, and finish tells of it.
    if (!out) break;
  }
  return finish(out, err, code);
}

int show_application(const std::string& file, std::ostream& out, std::ostream& err) {
  const FileContents c = read_answer_file(file);
  if (!c.problem.empty()) {
    tell(err, file, c.problem);
    return EXIT_CANT_READ;
  }
  // Only the last path component is matched against the forms' file names.
  const size_t slash = file.find_last_of('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(file)
                                    : std::string_view(file).substr(slash + 1);
  std::optional<Application> app;
  if (const auto form = form_of_file_name(name)) {
    app = read_application(*form, c.bytes);
  } else {
    // With no name recognised, the form is judged from the content; nullopt means that no form
    // fits.
    app = read_unnamed_application(c.bytes);
    if (!app) {
      tell(err, file,
           "not an answer file: its name is none of the forms' and its lines fit no "
           "one form");
      return EXIT_NOT_ANSWER_FILE;
    }
  }
  if (!app->problem.empty()) {
    tell(err, file, app->problem);
    return EXIT_NOT_ANSWER_FILE;
  }
  const auto fields = app->questions().fields;
  size_t width = 0;
  for (const FormField& f : fields) width = std::max(width, display_width(f.question));
  out << form_title(app->form) << '\n';
  if (app->whole())
    out << "All " << fields.size() << " questions answered.\n";
  else
    out << app->answers.size() << " of " << fields.size()
        << " questions answered: the form was left before its end.\n";
  out << '\n';
  for (size_t k = 0; k < fields.size(); ++k) {
    // Answers start three columns past the longest question, so they line up in one column.
    std::string line = padded(std::string(fields[k].question), width + 3);
    line += k < app->answers.size() ? display_text(app->answers[k]) : std::string(NOT_ANSWERED);
    while (line.ends_with(' ')) line.pop_back();
    out << line << '\n';
  }
  return finish(out, err, 0);
}

}  // namespace vorla
