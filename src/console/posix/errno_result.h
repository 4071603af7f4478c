// The PC's I/O result for a C errno value, for devices whose calls report
// errno (the POSIX file store, the scripted test device).
#pragma once

namespace vorla {

enum class FileOp { Open, Read, Write, Close };

// Every errno gets a PC number; none is passed through, so none collides
// with the PC's own numbers (EIO is not "access denied"). EINTR never gets
// here: a call it cut short is retried, or, for close, counts as done.
int io_result_from_errno(int err, FileOp op);

}  // namespace vorla
