/*
 * Checks that StandardErrorIsTerminal looks at what file descriptor 2 refers to at the time of the
 * call. It must be false for /dev/null and for a pipe, and true for the slave side of a
 * pseudo-terminal.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace vestrak::platform {
namespace {

// Points standard error at fd for the test's duration.
class StandardErrorSwap {
 public:
  // saved_ holds a duplicate of the real stderr, so the destructor can restore descriptor 2 and
  // then close the duplicate.
  explicit StandardErrorSwap(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
  ~StandardErrorSwap() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(TerminalTest, StandardErrorIsATerminalOnlyWhenItIsOne) {
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  {
    StandardErrorSwap swap(null);
    EXPECT_FALSE(StandardErrorIsTerminal());
  }
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    StandardErrorSwap swap(pipe_ends[1]);
    EXPECT_FALSE(StandardErrorIsTerminal());
  }
  // posix_openpt, grantpt and unlockpt prepare a pseudo-terminal whose slave, opened through
  // ptsname, is a real terminal. O_NOCTTY keeps it from becoming the controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    StandardErrorSwap swap(terminal);
    EXPECT_TRUE(StandardErrorIsTerminal());
  }
  for (int fd : {null, pipe_ends[0], pipe_ends[1], master, terminal}) ::close(fd);
}

}  // namespace
}  // namespace vestrak::platform
