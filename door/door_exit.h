#pragma once
// Thrown to end the run; RunDoor catches it and returns code. Tests catch it to observe an ending.
struct DoorExit {
  int code = 0;
};
// The exit code after ReportError; every other ending (a hang-up too) exits with 0.
constexpr int kErrorExitCode = 1;
