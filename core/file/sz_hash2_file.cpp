/*
 * Writes an optional "[section]" line and then the pairs of a hash to an open stream, in bucket
 * order rather than sorted. A null pHash leaves just the header, and a failed write can leave part
 * of the output in the stream.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCSzHash2File(FILE *fp, const char *szSection, PKVLIBSZHASH pHash,
                                 const char *szFormat)
{
    // Everything is checked before the first byte is written.
    if (!fp || KVLIBCFileCheckFormat(szFormat) != 1 || (szSection && !CheckText(szSection)) ||
        !CheckHashPairs(pHash)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (szSection && fprintf(fp, "[%s]\n", szSection) < 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (!pHash)
        return 0;
    for (int i = 0; i < pHash->nBuckets; ++i) {
        const char *key = KVLIBSZHASH_KEY(pHash, i);
        // A null key marks a bucket with no pair, which is skipped.
        if (key && !WritePair(fp, szFormat, key, KVLIBSZHASH_VALUE(pHash, i)))
            return -1;
    }
    return 0;
}
