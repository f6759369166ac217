#pragma once
// Lines of a board's text file: CR LF, bare LF and bare CR all end a line.
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitLines(std::string_view bytes);
