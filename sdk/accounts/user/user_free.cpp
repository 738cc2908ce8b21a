/*
 * Releases a user record with one plain free; null is accepted.
 */
#include <cstdlib>

#include "kivo_user.h"

extern "C" void KIVOUserFree(PKIVOUSER pUser)
{
    std::free(pUser);
}
