/*
 * Releases a buffer handed out by KVLIBCBdbGet; null is accepted.
 */
#include <cstdlib>

#include "internal.h"

extern "C" void KVLIBCBdbFree(void *p)
{
    std::free(p);
}
