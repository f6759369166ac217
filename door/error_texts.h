#pragma once
#include <cstdint>

// The text of a BASIC run-time error number; "Undefined error" for any the table lacks.
const char* ErrorText(int16_t errorNumber);
