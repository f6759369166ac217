#pragma once
#include <cstdint>
#include <string_view>

// Shows a display file on both screens: plain files in pages of 21 lines, files that move the
// cursor in one piece, "File not found!" when it cannot be opened.
void ShowTextFile(std::string_view fileName, int16_t pauseAfter, int16_t startMode);
