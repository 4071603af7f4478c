// The process-wide signal state of the POSIX terminal: handlers that only
// set a flag and wake a pipe, the crash handler that puts the terminal back
// from prepared data, and the alternate stack it runs on.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace vorla::posix {

// Installs the handlers and makes the wake pipe: each caught signal also
// writes a byte to it, so a poll blocked on the read end it returns (-1: no
// pipe could be made) returns at once. Clears earlier flags.
int install_signal_handlers();
// Puts the earlier handlers back and closes the wake pipe. After a hang-up a
// late SIGHUP is ignored.
void remove_signal_handlers(bool hung_up);
// Reads away what the handlers wrote to the wake pipe.
void drain_wake_pipe();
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
