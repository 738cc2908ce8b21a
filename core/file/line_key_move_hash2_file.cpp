/*
 * Settles one line of a key file against two hashes: 1 means the line is dealt with, by writing
 * its new pair or by writing nothing for a removed key, 0 that the caller still has it to handle,
 * -1 an error. A key that hits is taken out of its hash, so what stays in pSet after a pass over
 * the file are keys no line has used up.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::core::file;

extern "C" int KVLIBILineKeyMoveHash2File(FILE *fp, const char *szLine, PKVLIBSZHASH pSet,
                                          PKVLIBSZHASH pRemove, const char *szFormat)
{
    if (!fp || !szLine) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        const std::string line = Trimmed(szLine);
        if (line.empty() || IsComment(line))
            return 0;
        const std::string key = Trimmed(SplitKeyField(line).raw);
        if (key.empty())
            return 0;
        // Removal is asked first, so a key in both hashes is dropped and its pSet entry stays.
        if (pRemove && KVLIBCSzHashGetValue(pRemove, key.c_str())) {
            if (!KVLIBCSzHashRemoveKey(pRemove, key.c_str())) {
                KIVO_LOG(LOG_ERR, "KVLIBCSzHashRemoveKey() szKey=%s", key.c_str());
                return -1;
            }
            return 1;
        }
        const char *value = pSet ? KVLIBCSzHashGetValue(pSet, key.c_str()) : nullptr;
        if (!value)
            return 0;
        if (!CheckPair(key.c_str(), value) || !WritePair(fp, szFormat, key, value))
            return -1;
        // Taken out only after the write, so a failed write leaves the pair in pSet.
        if (!KVLIBCSzHashRemoveKey(pSet, key.c_str())) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzHashRemoveKey() szKey=%s", key.c_str());
            return -1;
        }
        return 1;
    });
}
