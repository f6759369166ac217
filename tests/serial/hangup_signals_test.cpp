// The door's signals in a child process each, so the settings and limits stay there.
#include "serial/hangup_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

// Appends past a file-size limit of 100 bytes, as a board's RLIMIT_FSIZE would stop the door;
// exits with the error number the append raised (0 for none).
[[noreturn]] void AppendPastTheLimit(const std::string& path, bool doorSignals) {
  if (doorSignals) InstallHangupSignals();
  rlimit limit{100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  int code = 0;
  try {
    AppendToFile(path, std::string(60, 'a'));
    AppendToFile(path, std::string(60, 'b'));  // crosses the limit
  } catch (const FileFault& fault) {
    code = fault.errorNumber;
  }
  std::_Exit(code);
}

class FileSizeLimitTest : public ::testing::Test {
 protected:
  FileSizeLimitTest() {
    path =
        (std::filesystem::temp_directory_path() / ("tanglemat-fsize-" + std::to_string(getpid())))
            .string();
  }
  ~FileSizeLimitTest() override { std::filesystem::remove(path); }
  std::string path;
};

TEST_F(FileSizeLimitTest, AWritePastTheLimitIsDiskFullNotDeath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without the door's signals the kernel's SIGXFSZ ends the process in the middle of the write.
  EXPECT_EXIT(AppendPastTheLimit(path, false), testing::KilledBySignal(SIGXFSZ), "");
  std::filesystem::remove(path);
  // With them the write fails (EFBIG), and the door's error path gets "Disk Full".
  EXPECT_EXIT(AppendPastTheLimit(path, true), testing::ExitedWithCode(61), "");
}

}  // namespace
