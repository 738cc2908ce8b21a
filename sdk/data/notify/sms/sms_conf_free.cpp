/*
 * Releases an SMS configuration with its strings; null is accepted.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "kivo_notify.h"

extern "C" void KIVOSmsConfFree(PKIVOSMSCONF pConf)
{
    if (!pConf)
        return;
    // free() does not clear memory, so the password is overwritten while its length can still be
    // read.
    if (pConf->szPass)
        explicit_bzero(pConf->szPass, std::strlen(pConf->szPass));
    for (char* p : {pConf->szServer, pConf->szUser, pConf->szPass, pConf->szPhone1Code,
                    pConf->szPhone1Num, pConf->szPhone2Code, pConf->szPhone2Num})
        std::free(p);
    std::free(pConf);
}
