/*
 * Runs the built program once with no terminal. A forked child puts standard error on a pipe,
 * standard output on a pipe or on the given descriptor, and standard input on the given descriptor
 * or /dev/null, then changes directory and execs. The parent drains both pipes with poll until
 * each reaches end of file or the deadline passes, then reaps the child, killing it first on
 * timeout. The code stays -1 when a pipe cannot be made or the run timed out.
 */
#include "e2e/run_once.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "e2e/vterm_harness.h"

namespace vorla::e2e {

RunOutcome run_once(const RunOnce& how) {
  std::vector<std::string> argv = {PtyProgram::built_program()};
  argv.insert(argv.end(), how.args.begin(), how.args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  RunOutcome r;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // With output_fd given no output pipe is made and out stays {-1, -1}. The pipe ends close on
  // exec; only their dup2 copies reach the program.
  if ((how.output_fd < 0 && pipe2(out, O_CLOEXEC) != 0) || pipe2(err, O_CLOEXEC) != 0) return r;
  const std::string workdir = how.dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard error first: the pipe's own descriptor may be one of 0, 1, 5.
    dup2(err[1], STDERR_FILENO);
    const int in = how.input_fd >= 0 ? how.input_fd : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(how.output_fd >= 0 ? how.output_fd : out[1], STDOUT_FILENO);
    if (how.extra_fd >= 0) dup2(how.extra_fd, 5);
    // 126 and 127 show up as the run's code, telling a bad directory from a failed exec.
    if (chdir(workdir.c_str()) != 0) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never see end of file and every run would
  // last until the timeout.
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  // poll skips a negative fd, so with no output pipe only standard error is watched.
  pollfd fds[2] = {{err[0], POLLIN, 0}, {out[0], POLLIN, 0}};
  int open_fds = out[0] >= 0 ? 2 : 1;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(how.timeout_ms);
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timed_out = true;
      break;
    }
    // An interrupted poll is retried with the time left recomputed.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      char buf[4096];
      // End of file and a read error alike stop watching that descriptor.
      const ssize_t n = read(p.fd, buf, sizeof buf);
      if (n > 0) {
        (p.fd == err[0] ? r.err : r.out).append(buf, static_cast<size_t>(n));
      } else {
        p.fd = -1;
        --open_fds;
      }
    }
  }
  close(err[0]);
  if (out[0] >= 0) close(out[0]);
  // Standard error still open when the time ran out: the program hangs, and
  // is killed rather than waited for.
  if (r.timed_out) kill(pid, SIGKILL);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A program ended by SIGTERM (15) gives 143.
  if (!r.timed_out) r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace vorla::e2e
