// An answer file read back, from any bytes, as each of the three forms.
//
// A file read without a problem is exactly its answers put back behind
// their labels with CR LF: nothing is lost, added or read past. A file
// with a problem gives no answers. What is made for a terminal or for JSON
// from any answer or path holds no control byte (C0, DEL, the C1 controls)
// and is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/applications.h"
#include "fuzz_common.h"

namespace vorla::fuzz {
namespace {

bool valid_utf8_without_controls(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;  // C1
    i += n;
  }
  return true;
}

}  // namespace
}  // namespace vorla::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorla;
  using vorla::fuzz::check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (MenuChoice form :
       {MenuChoice::WriterSupplier, MenuChoice::Courier, MenuChoice::DistributionSite}) {
    const Application app = read_application(form, bytes);
    const auto fields = form_for(form).fields;
    check(app.answers.size() <= fields.size(), "more answers than questions");
    if (!app.problem.empty()) {
      check(app.answers.empty(), "answers from a file that is no answer file");
      continue;
    }
    std::string again;
    for (size_t k = 0; k < app.answers.size(); ++k)
      again += std::string(fields[k].label) + app.answers[k] + "\r\n";
    check(again == bytes, "the answers do not give the file back");
    for (const std::string& a : app.answers) {
      check(fuzz::valid_utf8_without_controls(display_text(a)), "display text unsafe");
      check(fuzz::valid_utf8_without_controls(json_string_cp437(a)), "JSON string unsafe");
    }
  }
  check(fuzz::valid_utf8_without_controls(display_path(bytes)), "displayed path unsafe");
  check(fuzz::valid_utf8_without_controls(json_string_utf8(bytes)), "JSON path unsafe");
  return 0;
}
