/*
 * Merges the pairs of pSet into a key=value file, creating the file when it is missing. All pairs
 * are checked before the file is opened; then each old line goes to KVLIBILineKeyMoveHash2File
 * together with both hashes, and AppendRemaining writes what pSet still holds. Appended keys are
 * removed from pSet, so the caller cannot count on its contents afterwards. The result is the
 * number of changes, or -1.
 */
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::core::file;

namespace {
// Pairs that no line carried, appended in the hash's slot order.
int AppendRemaining(Rewriter& out, PKVLIBSZHASH pSet, const char *szFormat,
                    bool endsWithNewline)
{
    SzList keys(NewList(1024));
    if (!keys)
        return -1;
    // The keys are listed first because the loop below removes entries from the hash.
    if (KVLIBCSzHashEnumKey(pSet, keys.addr()) < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCSzHashEnumKey() failed!");
        return -1;
    }
    int appended = 0;
    for (int i = 0; i < keys.get()->nItem; ++i) {
        const char *key = KVLIBCSzListGet(keys.get(), i);
        // CheckSetPairs lets an empty key through; here it is neither written nor counted, and it
        // stays in the hash.
        if (!*key)
            continue;
        // Needed before the first appended pair alone, since it would otherwise join an
        // unterminated last line.
        if (appended == 0 && !endsWithNewline && !out.Write("\n"))
            return -1;
        if (!WritePair(out.Out(), szFormat, key, KVLIBCSzHashGetValue(pSet, key)))
            return -1;
        KVLIBCSzHashRemoveKey(pSet, key);
        ++appended;
    }
    return appended;
}

// Every pair that may be written, checked before anything is.
bool CheckSetPairs(PKVLIBSZHASH pSet)
{
    for (int i = 0; i < pSet->nBuckets; ++i) {
        const char *key = KVLIBSZHASH_KEY(pSet, i);
        if (key && *key && !CheckPair(key, KVLIBSZHASH_VALUE(pSet, i)))
            return false;
    }
    return true;
}
}  // namespace

extern "C" int KVLIBCFileSetKeys(const char *szFile, PKVLIBSZHASH pSet, PKVLIBSZHASH pRemove,
                                 const char *szFormat)
{
    if (!szFile || !pSet || !CheckSetPairs(pSet)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCFileCheckFormat(szFormat) != 1)
        return -1;
    return NoThrow([&] {
        // A new file is the caller's, readable by all.
        struct stat created {};
        created.st_uid = getuid();
        created.st_gid = getgid();
        created.st_mode = 0644;
        Rewriter rw;
        if (rw.Open(szFile, Rewriter::kCreate, &created) != 0)
            return -1;
        int changed = 0;
        bool endsWithNewline = true;
        if (rw.Existed()) {
            LineReader& lines = rw.Lines();
            std::string_view line;
            while (lines.Next(line)) {
                // An answer of 0 means the line still has to be copied by the code below; other
                // answers add to the change count.
                const int r = KVLIBILineKeyMoveHash2File(rw.Out(), lines.Data(), pSet, pRemove,
                                                         szFormat);
                if (r < 0) {
                    KIVO_LOG(LOG_ERR, "KVLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s",
                             lines.Data(), FormatOrDefault(szFormat));
                    return -1;
                }
                if (r == 0 && !rw.Write(line))
                    return -1;
                changed += r;
                // An untouched last line a=1 without a line end leaves this false, which makes
                // AppendRemaining write one first.
                endsWithNewline = r == 1 || EndsWithNewline(line);
            }
        }
        if (pSet->nItems > 0) {
            const int appended = AppendRemaining(rw, pSet, szFormat, endsWithNewline);
            if (appended < 0)
                return -1;
            changed += appended;
        }
        // Nothing to change: the file stays as it was, inode and all.
        if (changed == 0 && !rw.ReadFailed()) {
            // A read error does not come here but goes on to Finish, which reports it. A missing
            // file with nothing to set does come here, so none is created.
            rw.Discard();
            return 0;
        }
        return rw.Finish(ERR_WRITE_FAILED) == 0 ? changed : -1;
    });
}
