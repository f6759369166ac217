#pragma once
// A scratch game folder for a benchmark: a directory of its own made the current directory, and
// removed afterwards with everything in it.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What a fresh process of this program, run again as "self FLAG DIR", cost: its CPU and peak
// memory. ok is false when it did not exit with 0.
struct ChildFigures {
  bool ok = false;
  double cpuSeconds = -1;
  double hwmMegabytes = -1;     // VmHWM of the process's own memory after the exec
  double maxrssMegabytes = -1;  // ru_maxrss, which also holds the forked copy before the exec
};

inline ChildFigures RunSelfIn(const char* flag, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    execl(self.c_str(), self.c_str(), flag, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildFigures figures;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  figures.ok = true;
  figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  figures.maxrssMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // in KB
  std::ifstream hwm(dir + "/vmhwm_kb");
  double kb = -1;
  if (hwm >> kb) figures.hwmMegabytes = kb / 1024.0;
  return figures;
}
