#include "e2e/vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "console/cp437.h"

namespace vorla::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// The stand-in shell's job, for its hang-up handler.
volatile sig_atomic_t g_job = 0;
volatile sig_atomic_t g_job_stopped = 0;

// As bash does: SIGHUP to the job, and SIGCONT after it if it is stopped.
void pass_hang_up_on(int) {
  if (g_job > 0) {
    kill(-g_job, SIGHUP);
    if (g_job_stopped != 0) kill(-g_job, SIGCONT);
  }
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::string ExitStatus::describe() const {
  if (!ended) return "still running";
  if (exited) return "exit code " + std::to_string(code);
  return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

bool same_modes(const termios& a, const termios& b, std::string* why) {
  auto differ = [why](const char* field, unsigned long x, unsigned long y) {
    if (why != nullptr)
      *why = std::string(field) + ": " + std::to_string(x) + " vs " + std::to_string(y);
    return false;
  };
  if (a.c_iflag != b.c_iflag) return differ("c_iflag", a.c_iflag, b.c_iflag);
  if (a.c_oflag != b.c_oflag) return differ("c_oflag", a.c_oflag, b.c_oflag);
  if (a.c_cflag != b.c_cflag) return differ("c_cflag", a.c_cflag, b.c_cflag);
  if (a.c_lflag != b.c_lflag) return differ("c_lflag", a.c_lflag, b.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i])
      return differ(("c_cc[" + std::to_string(i) + "]").c_str(), a.c_cc[i], b.c_cc[i]);
  }
  if (cfgetispeed(&a) != cfgetispeed(&b)) return differ("ispeed", cfgetispeed(&a), cfgetispeed(&b));
  if (cfgetospeed(&a) != cfgetospeed(&b)) return differ("ospeed", cfgetospeed(&a), cfgetospeed(&b));
  return true;
}

// ---- starting and ending ---------------------------------------------------------------

std::string PtyProgram::built_program() {
  // Another build of the program (make test runs these tests against the
  // release binary too).
  if (const char* other = std::getenv("VORLA_E2E_BINARY"); other != nullptr && *other != '\0')
    return other;
#ifdef VORLA_BINARY
  return VORLA_BINARY;
#else
  throw std::runtime_error("this test binary was built without the program's path");
#endif
}

PtyProgram::PtyProgram(PtyOptions options)
    : VtermScreen(options.cols, options.rows, options.cp437) {
  start(options);
}

void PtyProgram::start(const PtyOptions& options) {
  std::string templ = (std::filesystem::temp_directory_path() / "vorla-e2e-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  dir_ = templ;

  std::vector<std::string> args = options.argv;
  if (args.empty()) args.push_back(built_program());
  std::vector<std::string> env;
  env.push_back("TERM=" + options.term);
  std::string path;
  if (const char* p = std::getenv("PATH")) {
    path = p;
  } else {
    path.resize(confstr(_CS_PATH, nullptr, 0));  // the system's default
    confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::strlen(path.c_str()));
  }
  env.push_back("PATH=" + path);
  env.push_back("HOME=" + dir_.string());
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  for (const auto& e : options.env) env.push_back(e);

  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string workdir = dir_.string();
  const bool pass_hang_up = options.pass_hang_up;

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols());
  ws.ws_row = static_cast<unsigned short>(rows());
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) fail("openpty");
  if (tcgetattr(slave_, &modes_before_) != 0) fail("tcgetattr");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // The program runs as the foreground job of a small stand-in for a shell:
  // a session leader that owns the terminal, puts the program in a process
  // group of its own and waits for it. So the job can be stopped (a stop
  // signal to an orphaned process group is discarded), and its stops are
  // reported here through a pipe, after the program's pid.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) fail("pipe2");
  shell_pid_ = fork();
  if (shell_pid_ < 0) fail("fork");
  if (shell_pid_ == 0) {
    close(report[0]);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    struct sigaction dfl {};
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const pid_t job = fork();
    if (job < 0) _exit(125);
    if (job == 0) {
      setpgid(0, 0);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(STDIN_FILENO, getpid());
      sigprocmask(SIG_SETMASK, &none, nullptr);
      close_range(3, ~0U, 0);
      if (chdir(workdir.c_str()) != 0) _exit(126);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(job, job);
    // As a login shell does, a hang-up is passed on to the job (unless the
    // test wants the job to find it on the line alone), and the job's end
    // is this process's end.
    g_job = job;
    struct sigaction hup {};
    sigemptyset(&hup.sa_mask);
    hup.sa_handler = pass_hang_up ? pass_hang_up_on : SIG_IGN;
    sigaction(SIGHUP, &hup, nullptr);
    struct sigaction ign {};
    sigemptyset(&ign.sa_mask);
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, nullptr);
    sigaction(SIGQUIT, &ign, nullptr);
    sigaction(SIGTTOU, &ign, nullptr);
    dup2(report[1], 3);
    close_range(4, ~0U, 0);  // the master above all: the hang-up must reach the job
    const int32_t job_pid = job;
    if (write(3, &job_pid, sizeof job_pid) < 0) _exit(125);
    for (;;) {
      int st = 0;
      if (waitpid(job, &st, WUNTRACED | WCONTINUED) < 0) {
        if (errno == EINTR) continue;
        _exit(125);
      }
      if (WIFCONTINUED(st)) {
        g_job_stopped = 0;
        continue;
      }
      if (WIFSTOPPED(st)) {
        g_job_stopped = 1;
        const char stopped = 'S';
        if (write(3, &stopped, 1) < 0) _exit(125);
        continue;
      }
      if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
      const int sig = WTERMSIG(st);
      sigaction(sig, &dfl, nullptr);
      ::kill(getpid(), sig);
      _exit(128 + sig);
    }
  }
  close(report[1]);
  report_ = report[0];
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, shell_pid_, 0));
  if (pidfd_ < 0) fail("pidfd_open");
  int32_t job_pid = 0;
  size_t got = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (got < sizeof job_pid) {
    pollfd fd{report_, POLLIN, 0};
    if (poll(&fd, 1, ms_left(deadline)) <= 0) throw std::runtime_error("the job did not start");
    const ssize_t r = read(report_, reinterpret_cast<char*>(&job_pid) + got, sizeof job_pid - got);
    if (r <= 0) throw std::runtime_error("the job did not start");
    got += static_cast<size_t>(r);
  }
  pid_ = job_pid;
  fcntl(report_, F_SETFL, fcntl(report_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
  if (!status_.ended && shell_pid_ > 0) {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    ::kill(shell_pid_, SIGKILL);
    int st = 0;
    while (waitpid(shell_pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (report_ >= 0) close(report_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void PtyProgram::reap() {
  if (status_.ended) return;
  int st = 0;
  rusage ru{};
  pid_t r;
  do {
    r = wait4(shell_pid_, &st, 0, &ru);  // its usage includes the job's
  } while (r < 0 && errno == EINTR);
  if (r != shell_pid_) fail("wait4");
  status_.ended = true;
  status_.exited = WIFEXITED(st);
  status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  cpu_seconds_ = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  // The modes as the program left them; then the last opener of the slave
  // goes, so the master reports the end once the output is read.
  if (slave_ >= 0) {
    termios t{};
    if (tcgetattr(slave_, &t) == 0) modes_after_ = t;
    close(slave_);
    slave_ = -1;
  }
}

// ---- output ------------------------------------------------------------------------------

void PtyProgram::feed(const char* data, size_t n) {
  raw_.append(data, n);
  // Answers to the program's queries go back as a terminal would send them.
  const std::string reply = show(data, n);
  if (!reply.empty() && master_ >= 0 && write(master_, reply.data(), reply.size()) < 0) return;
}

bool PtyProgram::read_master() {
  if (master_ < 0 || master_done_) return false;
  char buf[65536];
  for (;;) {
    const ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0) {
      feed(buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return true;
    master_done_ = true;  // EIO: no opener of the slave is left
    return false;
  }
}

void PtyProgram::pump() { read_master(); }

namespace {

// The bytes a process has read so far, from /proc/PID/io; -1 if unknown.
long long bytes_read(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace

bool PtyProgram::send_and_wait_read(std::string_view bytes, int timeout_ms) {
  const long long before = bytes_read(pid_);
  if (before < 0) fail("/proc/PID/io");
  send(bytes);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (bytes_read(pid_) >= before + static_cast<long long>(bytes.size())) return true;
    const int left = ms_left(deadline);
    if (left == 0 || status_.ended) return false;
    // Nothing signals a read of the input: look again after a short while,
    // or at once when output or the program's end comes.
    read_master();
    wait_for_child_or_output(std::min(left, 5));
  }
}

void PtyProgram::finish_output(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (master_ >= 0 && !master_done_) {
    if (!read_master()) break;
    const int left = ms_left(deadline);
    if (left == 0) break;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, left) < 0 && errno != EINTR) break;
  }
}

void PtyProgram::wait_for_child_or_output(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  fds[n++] = {pidfd_, POLLIN, 0};
  if (master_ >= 0 && !master_done_) fds[n++] = {master_, POLLIN, 0};
  if (poll(fds, n, timeout_ms) < 0 && errno != EINTR) fail("poll");
  if (fds[0].revents != 0) reap();
}

bool PtyProgram::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    read_master();
    if (pred()) return true;
    if (status_.ended) {
      finish_output(ms_left(deadline));
      return pred();
    }
    const int left = ms_left(deadline);
    if (left == 0) return false;
    wait_for_child_or_output(left);
  }
}

bool PtyProgram::wait_for_text(std::string_view text, int y, int timeout_ms) {
  return wait_until(
      [&] {
        if (y > 0) return row_text(y).find(text) != std::string::npos;
        return screen_text().find(text) != std::string::npos;
      },
      timeout_ms);
}

ExitStatus PtyProgram::wait_exit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!status_.ended) {
    read_master();
    const int left = ms_left(deadline);
    if (left == 0) return status_;
    wait_for_child_or_output(left);
  }
  finish_output(ms_left(deadline));
  return status_;
}

// ---- input and control ----------------------------------------------------------------

void PtyProgram::send(std::string_view bytes) {
  if (master_ < 0) throw std::runtime_error("send after the line was hung up");
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!bytes.empty()) {
    const ssize_t r = write(master_, bytes.data(), bytes.size());
    if (r > 0) {
      bytes.remove_prefix(static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) fail("write to the terminal");
    // The program is not reading: keep taking its output while waiting.
    const int left = ms_left(deadline);
    if (left == 0) throw std::runtime_error("the program takes no more input");
    pollfd fd{master_, POLLOUT | POLLIN, 0};
    if (poll(&fd, 1, left) < 0 && errno != EINTR) fail("poll");
    read_master();
  }
}

void PtyProgram::resize(int cols, int rows) {
  resize_view(cols, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
}

void PtyProgram::kill(int sig) {
  if (!status_.ended) ::kill(pid_, sig);
}

bool PtyProgram::wait_stopped(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    read_master();
    char note;
    const ssize_t r = read(report_, &note, 1);
    if (r == 1 && note == 'S') return true;
    if (r == 0 || status_.ended) return false;
    const int left = ms_left(deadline);
    if (left == 0) return false;
    pollfd fds[3] = {{report_, POLLIN, 0}, {pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    const nfds_t n = (master_ >= 0 && !master_done_) ? 3 : 2;
    if (poll(fds, n, left) < 0 && errno != EINTR) fail("poll");
  }
}

void PtyProgram::close_master() {
  if (master_ < 0) return;
  read_master();
  close(master_);
  master_ = -1;
  master_done_ = true;
}

std::optional<termios> PtyProgram::modes_now() const {
  termios t{};
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return std::nullopt;
  return t;
}

}  // namespace vorla::e2e
