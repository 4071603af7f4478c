#include "console/posix/errno_result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorla {
namespace {

TEST(ErrnoResultTest, EveryErrnoBecomesAPcNumber) {
  struct Case {
    int err;
    FileOp op;
    int number;
  };
  constexpr FileOp O = FileOp::Open, R = FileOp::Read, W = FileOp::Write, C = FileOp::Close;
  for (const Case& c :
       {Case{EACCES, O, 5},       Case{EPERM, O, 5},    Case{EISDIR, O, 5},  Case{ETXTBSY, O, 5},
        Case{ELOOP, O, 5},        Case{ENXIO, O, 5},    Case{ENOENT, O, 2},  Case{ENOTDIR, O, 3},
        Case{ENAMETOOLONG, O, 3}, Case{EMFILE, O, 4},   Case{ENFILE, O, 4},  Case{EBADF, W, 6},
        Case{EBADF, C, 6},        Case{ENOSPC, W, 101}, Case{EFBIG, W, 101}, Case{EROFS, O, 150},
        Case{EIO, W, 160},        Case{EIO, C, 160},    Case{EIO, R, 161},   Case{EIO, O, 162},
        Case{EINVAL, W, 162},     Case{ENOMEM, O, 162}, Case{EAGAIN, W, 162}})
    EXPECT_EQ(io_result_from_errno(c.err, c.op), c.number) << c.err;
#ifdef EDQUOT  // not every C library has it
  EXPECT_EQ(io_result_from_errno(EDQUOT, W), 101);
#endif
  // None passes through as it is (EINTR would read as "too many open files"):
  // every errno lands on one of the PC's numbers.
  for (int err = 1; err < 256; ++err) {
    for (FileOp op : {O, R, W, C}) {
      const int n = io_result_from_errno(err, op);
      EXPECT_TRUE(n == 2 || n == 3 || n == 4 || n == 5 || n == 6 || n == 101 || n == 150 ||
                  n == 160 || n == 161 || n == 162)
          << "errno " << err << " gives " << n;
    }
  }
}

}  // namespace
}  // namespace vorla
