#pragma once
// A scratch game folder for a benchmark: a directory of its own made the current directory, and
// removed afterwards with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class BoardDir {
 public:
  BoardDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tanglemat-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~BoardDir() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BoardDir(const BoardDir&) = delete;
  BoardDir& operator=(const BoardDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

// A child process's last word for the benchmark that started it in a board folder: the peak of
// its memory since the exec (VmHWM, in kB) written into vmhwm_kb there. 0 when written.
inline int WritePeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::ofstream("vmhwm_kb") << std::stol(line.substr(6));
      return 0;
    }
  }
  return 1;
}
