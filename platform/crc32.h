#pragma once
// CRC-32 as zip and PNG compute it (reflected polynomial 0xEDB88320, all ones in and out): the
// checksum of bouts.dat's records and of the circuit's files.
#include <cstddef>
#include <cstdint>
#include <string_view>

uint32_t Crc32(const uint8_t* bytes, size_t size);
// The running form: start from 0 and feed the pieces in order; the result equals Crc32 of them
// all together.
uint32_t Crc32Extend(uint32_t crc, const uint8_t* bytes, size_t size);
uint32_t Crc32Extend(uint32_t crc, std::string_view text);
