// make_screens [DIR]: writes an ANSI art file NAME.ans of every screen of the
// program into DIR (docs/screens by default). `make screenshots` then
// renders each to NAME.png with ansilove.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "screens/screens.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "docs/screens";
  try {
    std::filesystem::create_directories(dir);
    for (const vorla::screens::Picture& picture : vorla::screens::take_pictures()) {
      const std::filesystem::path file = dir / (std::string(picture.name) + ".ans");
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << vorla::screens::ansi_art(picture.cells);
      out.close();
      if (!out) {
        std::fprintf(stderr, "make_screens: cannot write %s\n", file.c_str());
        return 1;
      }
      std::printf("%s\n", file.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_screens: %s\n", e.what());
    return 1;
  }
  return 0;
}
