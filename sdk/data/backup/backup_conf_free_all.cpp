/*
 * Frees an array of sets; the kind must match the records, since its table says which members are
 * owned strings.
 */
#include "internal.h"

extern "C" void KIVOBackupConfFreeAll(void **sets, int count, int kind)
{
    if (!sets || count <= 0)
        return;
    const kivo::backup::Kind *k = kivo::backup::KindOf(kind);
    if (!k) {
        KIVO_BKP_LOG(0, "Failed to free backup conf struct due to bad backup type [%d]!", kind);
        return;
    }
    kivo::backup::FreeAll(*k, sets, count);
}
