// Reading answer files is not built for Windows: the sysop's commands say
// so (the answers can be copied to a system that has them).
#include "app/answer_directory.h"

namespace vorla {

namespace {

constexpr const char* UNAVAILABLE = "not available on Windows";

}  // namespace

struct AnswerDirectory::Impl {};

AnswerDirectory::AnswerDirectory(const std::string&) : error_(UNAVAILABLE) {}

AnswerDirectory::~AnswerDirectory() = default;

std::vector<FoundFile> AnswerDirectory::find() { return {}; }

FileContents AnswerDirectory::read(const FoundFile&) { return {{}, UNAVAILABLE}; }

FileContents read_answer_file(const std::string&) { return {{}, UNAVAILABLE}; }

std::optional<std::string> answer_reading_unavailable() { return UNAVAILABLE; }

}  // namespace vorla
