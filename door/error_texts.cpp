#include "door/error_texts.h"

#include <iterator>

namespace {

struct ErrorEntry {
  int16_t number;
  const char* text;
};

// The BASIC run-time error numbers the door can meet. The numbers that stand for faults in
// the program's own structure (1-4, 10, 26, 29, 30, 50) fall through to "Undefined error".
constexpr ErrorEntry kErrorTexts[] = {
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {9, "Subscript out of range"},
    {11, "Division by Zero"},
    {13, "Type Mismatch"},
    {14, "Out of String Space"},
    {24, "Device Timeout"},
    {52, "Bad File Number"},
    {53, "File not found"},
    {54, "Bad File Mode"},
    {55, "File already OPEN"},
    {57, "Device I/O Error"},
    {58, "File Already Exists"},
    {61, "Disk Full"},
    {62, "Input Past End"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

}  // namespace

const char* ErrorText(int16_t errorNumber) {
  for (const ErrorEntry& entry : kErrorTexts) {
    if (entry.number == errorNumber) return entry.text;
  }
  return "Undefined error";
}
