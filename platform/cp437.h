#pragma once
// Code page 437, the byte encoding of every text the door shows, as Unicode: for the sysop's
// terminal and for a caller whose terminal decodes UTF-8. One table serves both.
#include <cstdint>
#include <string>
#include <string_view>

// What the caller's terminal decodes the door's bytes as.
enum class Charset : uint8_t { Cp437, Utf8 };

// ASCII's SUB: a key the caller typed that the code page has no byte for arrives as this, and
// the input refuses it with the bell.
inline constexpr uint8_t kNotInCp437 = 0x1A;

char32_t Cp437ToUnicode(uint8_t code);
// A CP437 byte string as UTF-8, every code as the glyph the PC draws (00h..1Fh included); all
// 256 codes map inside the Basic Multilingual Plane. For drawing a screen.
std::string Cp437ToUtf8(std::string_view bytes);
// A CP437 text as a UTF-8 terminal is sent it: 80h..FFh as their characters, 00h..7Fh as they
// are, so control bytes and escape sequences pass untouched.
std::string Cp437TextToUtf8(std::string_view bytes);
// The code page's byte of a character: ASCII as itself, else 80h..FFh; -1 when it has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);

// The terminal colour number (ANSI order: black, red, green, yellow, blue, magenta, cyan, white)
// of PC colour 0..7; the PC numbers blue as 1 and red as 4.
int AnsiColourOfPc(int pcColour);
