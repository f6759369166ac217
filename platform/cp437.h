#pragma once
// Code page 437, the byte encoding of every text the door shows, as Unicode for the sysop's
// terminal.
#include <cstdint>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t code);
// A CP437 byte string as UTF-8 (all 256 codes map inside the Basic Multilingual Plane).
std::string Cp437ToUtf8(std::string_view bytes);

// The terminal colour number (ANSI order: black, red, green, yellow, blue, magenta, cyan, white)
// of PC colour 0..7; the PC numbers blue as 1 and red as 4.
int AnsiColourOfPc(int pcColour);
