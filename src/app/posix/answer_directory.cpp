// Finding and reading answer files on a POSIX system: every open is
// relative to a directory already open, with O_NOFOLLOW, so a link put in
// the way between the search and the read is refused, not followed.
#include "app/answer_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/applications.h"

namespace vorla {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string system_error(int err) {
  if (err == ELOOP) return "a symbolic link, not followed";
  return std::string("cannot be read: ") + std::strerror(err);
}

// Why a file of this kind is not read; empty for a regular file.
std::string not_regular(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return "a symbolic link, not followed";
  if (S_ISDIR(st.st_mode)) return "a directory, not a file";
  if (S_ISFIFO(st.st_mode)) return "not a regular file (a FIFO)";
  if (S_ISSOCK(st.st_mode)) return "not a regular file (a socket)";
  return "not a regular file (a device)";
}

std::string too_large() {
  return "larger than " + std::to_string(MAX_ANSWER_FILE_BYTES / 1024) + " KiB";
}

// Reads an open file: regular, and not over the limit however it grows.
FileContents read_open_file(int fd) {
  FileContents r;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.problem = system_error(errno);
    return r;
  }
  if (r.problem = not_regular(st); !r.problem.empty()) return r;
  if (static_cast<uint64_t>(st.st_size) > MAX_ANSWER_FILE_BYTES) {
    r.problem = too_large();
    return r;
  }
  r.bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == r.bytes.size()) {
      if (got > MAX_ANSWER_FILE_BYTES) break;
      r.bytes.resize(std::min(got * 2, MAX_ANSWER_FILE_BYTES + 1));
    }
    const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      r.bytes.clear();
      r.problem = system_error(errno);
      return r;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > MAX_ANSWER_FILE_BYTES) {
    r.bytes.clear();
    r.problem = too_large();
    return r;
  }
  r.bytes.resize(got);
  return r;
}

int open_file_at(int dir, const char* name) {
  // O_NONBLOCK: a FIFO put there between the look and the open never blocks.
  return ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int open_dir_at(int dir, const char* name) {
  return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The directory open anew, with a reading position of its own.
int reopen_dir(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Calls f(name, d_type) for every entry of a directory but . and ..; the
// descriptor is taken and closed.
template <typename F>
bool each_entry(Fd dir, F f) {
  DIR* d = ::fdopendir(dir.get());
  if (d == nullptr) return false;
  dir.release();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    f(name, e->d_type);
  }
  ::closedir(d);
  return true;
}

}  // namespace

struct AnswerDirectory::Impl {
  Fd dir;
  // The session directory read last: its files come one after the other.
  std::string sub_name;
  Fd sub;
};

AnswerDirectory::AnswerDirectory(const std::string& path) : impl_(std::make_unique<Impl>()) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  impl_->dir = Fd(fd);
}

AnswerDirectory::~AnswerDirectory() = default;

std::vector<FoundFile> AnswerDirectory::find() {
  std::vector<FoundFile> found;
  const int top = impl_->dir.get();
  if (top < 0) return found;

  // One entry named like an answer file, in `dir`.
  auto add = [&found](int dir, std::string_view name, unsigned char type, MenuChoice form,
                      const std::string& path, std::optional<int64_t> session) {
    // A regular file in a session directory needs no look of its own: its
    // time is the session's, and its size is checked when it is read.
    if (type == DT_REG && session) {
      found.push_back({path, form, *session, {}});
      return;
    }
    struct stat st {};
    if (::fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    FoundFile f;
    f.path = path;
    f.form = form;
    f.when = session.value_or(static_cast<int64_t>(st.st_mtime));
    f.skipped = not_regular(st);
    if (f.skipped.empty() && static_cast<uint64_t>(st.st_size) > MAX_ANSWER_FILE_BYTES)
      f.skipped = too_large();
    found.push_back(std::move(f));
  };

  each_entry(Fd(reopen_dir(top)), [&](std::string_view name, unsigned char type) {
    const std::string n(name);
    if (const auto form = form_of_file_name(name)) {
      add(top, name, type, *form, n, std::nullopt);
      return;
    }
    const auto session = session_time(name);
    struct stat st {};
    if (type != DT_DIR) {
      if (type != DT_LNK && type != DT_UNKNOWN) return;
      if (::fstatat(top, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      // A link is never followed; one named like a session directory is
      // told about, since applications may be behind it.
      if (S_ISLNK(st.st_mode) && session)
        found.push_back({n, std::nullopt, *session, "a symbolic link, not followed"});
      if (!S_ISDIR(st.st_mode)) return;
    }
    Fd sub(open_dir_at(top, n.c_str()));
    if (sub.get() < 0) {
      const int err = errno;
      const bool known = ::fstatat(top, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (known && !S_ISDIR(st.st_mode)) return;  // replaced since the listing
      if (!session) return;                       // lost+found and the like: not the program's
      const int64_t mtime = known ? static_cast<int64_t>(st.st_mtime) : 0;
      found.push_back({n + "/", std::nullopt, session.value_or(mtime), system_error(err)});
      return;
    }
    const int sub_fd = sub.get();
    each_entry(std::move(sub), [&](std::string_view inner, unsigned char inner_type) {
      if (const auto form = form_of_file_name(inner))
        add(sub_fd, inner, inner_type, *form, n + "/" + std::string(inner), session);
    });
  });
  return found;
}

FileContents AnswerDirectory::read(const FoundFile& file) {
  const size_t slash = file.path.find('/');
  int dir = impl_->dir.get();
  std::string name = file.path;
  if (slash != std::string::npos) {
    const std::string sub_name = file.path.substr(0, slash);
    if (impl_->sub.get() < 0 || impl_->sub_name != sub_name) {
      impl_->sub = Fd(open_dir_at(dir, sub_name.c_str()));
      impl_->sub_name = sub_name;
      if (impl_->sub.get() < 0) return {{}, system_error(errno)};
    }
    dir = impl_->sub.get();
    name = file.path.substr(slash + 1);
  }
  const Fd fd(open_file_at(dir, name.c_str()));
  if (fd.get() < 0) return {{}, system_error(errno)};
  return read_open_file(fd.get());
}

FileContents read_answer_file(const std::string& path) {
  const Fd fd(open_file_at(AT_FDCWD, path.c_str()));
  if (fd.get() < 0) return {{}, system_error(errno)};
  return read_open_file(fd.get());
}

std::optional<std::string> answer_reading_unavailable() { return std::nullopt; }

}  // namespace vorla
