/*
 * Scrambles a whole value from offset 0 with the plain tables, without the folded ones.
 */
#include "internal.h"

extern "C" void KVLIBCryptScramble(const KVLIBSCRAMBLER *pTables, const void *pIn, size_t cb, void *pOut)
{
    kivo::core::crypt::ScrambleRange(pTables, static_cast<const unsigned char *>(pIn),
                                     static_cast<unsigned char *>(pOut), 0, cb);
}
