/*
 * Turns a BASIC run-time error number into its wording by a linear search of a constant table.
 */
#include "door/error_texts.h"

#include <iterator>

#include "platform/error_codes.h"

namespace {

// text points at a string literal, so the pointer ErrorText hands out stays valid for the whole
// run and must not be freed.
struct ErrorEntry {
  int16_t number;
  const char* text;
};

// The BASIC run-time error numbers the door can meet. The numbers that stand for faults in
// the program's own structure (1-4, 10, 26, 29, 30, 50) fall through to "Undefined error".
constexpr ErrorEntry kErrorTexts[] = {
    {kIllegalFunctionCall, "Illegal Function Call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of Memory"},
    {kSubscriptOutOfRange, "Subscript out of range"},
    {kDivisionByZero, "Division by Zero"},
    {kTypeMismatch, "Type Mismatch"},
    {kOutOfStringSpace, "Out of String Space"},
    {kDeviceTimeout, "Device Timeout"},
    {kBadFileNumber, "Bad File Number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad File Mode"},
    {kFileAlreadyOpen, "File already OPEN"},
    {kDeviceIoError, "Device I/O Error"},
    {kFileAlreadyExists, "File Already Exists"},
    {kDiskFull, "Disk Full"},
    {kInputPastEnd, "Input Past End"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

}  // namespace

// The search stops at the first match, so a second entry for the same number would never be seen.
const char* ErrorText(int16_t errorNumber) {
  for (const ErrorEntry& entry : kErrorTexts) {
    if (entry.number == errorNumber) return entry.text;
  }
  // The result is never null, so callers can append it to a std::string without a check.
  return "Undefined error";
}
