#pragma once
// Lines of a board's text file: CR LF, bare LF and bare CR all end a line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitLines(std::string_view bytes);
// Only the first maxLines lines; the rest of the file is not looked at.
std::vector<std::string> SplitLines(std::string_view bytes, size_t maxLines);
