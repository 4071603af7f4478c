// The process-wide signal state of the POSIX terminal: handlers that only
// set a flag and wake a pipe, the crash handler that puts the terminal back
// from prepared data, and the alternate stack it runs on.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace vorla::posix {

// Installs the handlers; each caught signal also writes a byte to wake_fd
// (-1: none), so a blocked poll returns at once. Clears earlier flags.
void install_signal_handlers(int wake_fd);
// Puts the earlier handlers back. After a hang-up a late SIGHUP is ignored.
void remove_signal_handlers(bool hung_up);
// SIGPIPE and SIGXFSZ stay ignored from the install until this call, so that
// a write reports EPIPE or EFBIG instead of killing the program, also after
// the terminal was given back.
void restore_sigpipe();

// Takes (clears) or looks at the flag of a caught signal.
bool take_signal(int sig);
bool signal_seen(int sig);

// Every signal whose default action would end the process and that means
// nothing else here (SIGTERM, SIGUSR1, SIGALRM, SIGXCPU, the real-time ones,
// ...) ends the program as SIGTERM does. Takes the first one caught (0:
// none) / tells whether one was caught.
int take_end_signal();
bool end_signal_seen();

// What the crash handler writes and the modes it sets, prepared in advance;
// and whether it acts (only while the terminal is held).
void prepare_crash_restore(const termios* modes, const char* bytes, size_t n);
void arm_crash_restore(bool armed);
// The open answer file and its whole buffered lines, which a crash writes
// out before it puts the terminal back (fd -1 or n 0: nothing to write).
void prepare_crash_file(int fd, const uint8_t* lines, size_t n);

}  // namespace vorla::posix
