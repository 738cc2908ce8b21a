// Big-endian numbers as the device's on-disk records hold them, for fixtures
// built byte by byte.
#pragma once

#include <cstdint>
#include <string>

namespace kivo::test {

inline std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string Be16(uint16_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

}  // namespace kivo::test
