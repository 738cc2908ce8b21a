/*
 * Loads the values of the listed keys, or of every key when none is listed, into the caller's
 * hash. A private list holds the keys still wanted: each one found is taken off, and reading stops
 * once the list is empty. The result is the item count of the whole hash, entries from before the
 * call included.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetKeys(const char *szFile, PKVLIBSZLIST pKeys, PKVLIBSZHASH *ppHash,
                                 const char *szSep)
{
    if (!szFile || !ppHash || !*ppHash || !szSep || !*szSep) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        SzList wanted(NewList(512));
        kivo::UniqueFile in;
        if (!wanted || !(in = OpenForRead(szFile)))
            return -1;
        if (pKeys && pKeys->nItem > 0 && !KVLIBCSzListOr(wanted.addr(), pKeys, 0)) {
            KIVO_LOG(LOG_ERR, "KVLIBCSzListOr() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
            return -1;
        }
        // Fixed before the loop, because an emptied list later means "done" and not "take all".
        const bool some = wanted.get()->nItem > 0;
        LineReader lines(in.get());
        std::string_view line;
        while (lines.Next(line)) {
            if (IsComment(line))
                continue;
            // szSep is a set of characters, and the first one after the key splits: with "=:", the
            // line "a:1=2" gives "a" and "1=2".
            const KeyField f = SplitKeyField(line, szSep);
            if (f.keyEnd == std::string_view::npos)
                continue;
            const std::string key = Trimmed(f.raw);
            if (key.empty())
                continue;
            int idx = -1;
            if (some && (idx = KVLIBCSzListFind(wanted.get(), key.c_str())) < 0)
                continue;
            if (KVLIBCSzHashSetValue(ppHash, key.c_str(), ValueOf(line, f).c_str()) < 0) {
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
            // A listed key is taken once, so its first line wins; without a list, each repeated
            // key is set again.
            if (some) {
                KVLIBCSzListRemove(wanted.get(), idx);
                if (wanted.get()->nItem == 0)
                    break;
            }
        }
        if (lines.Failed()) {
            lines.RecordFailure(ERR_READ_FAILED);
            return -1;
        }
        return (*ppHash)->nItems;
    });
}
