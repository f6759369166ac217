#pragma once
// How a session ended, as its line in the session log says.
#include <cstdint>

enum class EndReason : uint8_t { Quit, HangUp, TimeUp, Inactivity, PutOut, Error };
