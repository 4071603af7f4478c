// The process-wide signal state of the POSIX terminal: handlers that only
// set a flag and wake a pipe, the crash handler that puts the terminal back
// from prepared data, and the alternate stack it runs on.
#pragma once

#include <termios.h>

#include <cstddef>

namespace vorla::posix {

// Installs the handlers; each caught signal also writes a byte to wake_fd
// (-1: none), so a blocked poll returns at once. Clears earlier flags.
void install_signal_handlers(int wake_fd);
// Puts the earlier handlers back. After a hang-up a late SIGHUP is ignored.
void remove_signal_handlers(bool hung_up);
// SIGPIPE stays ignored from the install until this call, so that what is
// written after the terminal was given back reports EPIPE instead of killing.
void restore_sigpipe();

// Takes (clears) or looks at the flag of a caught signal.
bool take_signal(int sig);
bool signal_seen(int sig);

// What the crash handler writes and the modes it sets, prepared in advance;
// and whether it acts (only while the terminal is held).
void prepare_crash_restore(const termios* modes, const char* bytes, size_t n);
void arm_crash_restore(bool armed);

}  // namespace vorla::posix
