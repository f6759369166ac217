#pragma once
// How a session ended, as its line in the session log says.
#include <cstdint>

// Busy: the node was in a session already, and this caller was told so and sent back.
enum class EndReason : uint8_t { Quit, HangUp, TimeUp, Inactivity, PutOut, Busy, Error };
