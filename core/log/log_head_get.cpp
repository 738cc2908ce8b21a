/*
 * Reads the stored head position; a failed read gives -1.
 */
#include "internal.h"

using namespace kivo::core::log;

extern "C" int KIVOLogHeadGet(int fd)
{
    unsigned char b[4];
    return ReadAt(fd, kOffHead, b, 4) ? static_cast<int32_t>(Load32(b)) : -1;
}
