/*
 * Reads the 4-byte tail field at kOffTail, giving -1 when the read fails.
 */
#include "internal.h"

using namespace kivo::core::log;

extern "C" int KIVOLogTailGet(int fd)
{
    unsigned char b[4];
    return ReadAt(fd, kOffTail, b, 4) ? static_cast<int32_t>(Load32(b)) : -1;
}
