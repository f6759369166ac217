#pragma once
// The caller's character set, kept by the line. The door's bytes are CP437: a UTF-8 terminal is
// sent their upper half as UTF-8. What a caller types is decoded from UTF-8 whatever his
// terminal (Utf8Keys, platform/cp437.h), since some boards translate the door's output
// themselves but pass the keys on as the terminal sent them.
#include <string>
#include <string_view>

#include "platform/cp437.h"

// The door's text as the caller's terminal is sent it; a CP437 caller gets it unchanged.
std::string TextForCaller(std::string_view cp437, Charset charset);
