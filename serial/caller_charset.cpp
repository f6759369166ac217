/*
 * Copies the text for a CP437 caller, converts it for any other.
 */
#include "serial/caller_charset.h"

std::string TextForCaller(std::string_view cp437, Charset charset) {
  if (charset == Charset::Cp437) return std::string(cp437);
  return Cp437TextToUtf8(cp437);
}
