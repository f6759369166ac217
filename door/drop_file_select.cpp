#include "door/drop_file_select.h"

#include "platform/number_text.h"

// Interim: the formats come with the drop-file readers.
std::string FormDropFilePath(const std::string& configLine1) {
  return UpperCase(Trim(configLine1));
}
void SelectAndReadDropFile(const std::string&) {}
void CheckDropFileReadable(const std::string&, int16_t) {}
void WriteBackDropFile() {}
