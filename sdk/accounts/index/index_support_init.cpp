/*
 * Fills the cached media and file index answers ahead of use.
 */
#include "internal.h"

extern "C" void KIVOIndexSupportInit(void)
{
    KIVOIndexIsMediaSupported();
    INDEXISupportFileIndex();
}
