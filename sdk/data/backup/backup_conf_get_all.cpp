/*
 * Reads the sets of one backup kind from its configuration file into a new array of records. The
 * sections are counted first to size the array; then one pass over the lines gathers each
 * section's pairs in a hash, and Store turns the hash into a record when the section ends. The
 * caller gets the number of sets and owns the array; a failure gives -1, and no sets give 0 with a
 * null array.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/raii.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_string.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

using SzList = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
using SzHash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;

// One "key = value" line of the current section into hash; a line that is
// no pair is passed over. False (logged) when it cannot be kept.
bool TakeValue(int cat, char *raw, SzList &list, SzHash &hash)
{
    if (KVLIBCStrTrimSpace(raw, nullptr) < 0) {
        KIVO_BKP_LOG(cat, "KVLIBCStrTrimSpace() failed! szInput[%s], errno=[0x%04X]", raw, KVLIBCErrGet());
        return false;
    }
    if (!raw[0])
        return true;
    // The list is reused for each line, so the last pair has to go before the next one is split.
    KVLIBCSzListRemoveAll(list.get());
    if (KVLIBCStrSepPair(raw, list.addr()) != 0) {
        KIVO_BKP_LOG(cat, "KVLIBCStrSepPair [%s] failed!! errno=[0x%04X]", raw, KVLIBCErrGet());
        return true;
    }
    if (KVLIBCSzHashSetValue(hash.addr(), KVLIBCSzListGet(list.get(), 0), KVLIBCSzListGet(list.get(), 1)) < 0) {
        KIVO_BKP_LOG(cat, "KVLIBCSzHashSetValue() failed. errno=[0x%04X]", KVLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int KIVOBackupConfGetAll(void ***ppSets, int kind)
{
    if (!ppSets) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *ppSets = nullptr;
    const kivo::backup::Kind *k = kivo::backup::KindOf(kind);
    if (!k)
        return -1;
    const int cat = k->category;
    const int count = KIVOBackupConfSectionCount(k->file);
    if (count < 0) {
        KIVO_BKP_LOG(cat, "KIVOBackupConfSectionCount() failed!! errno=[0x%04X]", KVLIBCErrGet());
        return -1;
    }
    if (count == 0)
        return 0;

    // calloc keeps unused slots null, which lets FreeAll run over all count entries however many
    // were filled.
    void **sets = static_cast<void **>(std::calloc(static_cast<size_t>(count), sizeof(void *)));
    int index = 0;
    // Never a partial array: what was made goes again on any failure.
    kivo::ScopeExit drop([&] { kivo::backup::FreeAll(*k, sets, count); });
    SzList list(KVLIBCSzListAlloc(512));
    SzHash hash(KVLIBCSzHashAlloc(1024));
    if (!sets || !list || !hash) {
        KIVO_BKP_LOG(cat, "out of memory!!");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    kivo::UniqueFile fp(std::fopen(k->file, "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char cur[KIVO_BKP_SECTION_MAX] = "";
    // Called at each header for the section before it: with [a] and [b], the first header finds
    // cur empty and stores nothing, the second stores a, and the call after the loop stores b.
    auto Store = [&]() {
        // The file may have gained sections since the count; this stops a write past the end of
        // the array.
        if (index >= count) {
            KIVO_BKP_LOG(cat, "iCount [%d] >= cBkpset [%d].", index, count);
            return false;
        }
        if (!cur[0])
            return true;
        void *rec = kivo::backup::Alloc(*k, cur, hash.get());
        if (!rec) {
            KIVO_BKP_LOG(cat, "%s() failed!! szCurSetName=[%s], idx=[%d], errno=[0x%04X]", k->allocName, cur, index,
                         KVLIBCErrGet());
            return false;
        }
        sets[index++] = rec;
        return true;
    };
    kivo::LineReader lines(fp.get());
    for (std::string_view line; lines.Next(line);) {
        char *raw = lines.Data();
        if (KVLIBCFileIsSection(raw, static_cast<int>(line.size()))) {
            if (!Store())
                return -1;
            if (KIVOShareParseSectionName(raw, cur, sizeof cur) == 0) {
                KVLIBCSzHashRemoveAll(hash.get());
            } else {
                // With cur empty, the lines of the unreadable section are skipped; the hash is
                // cleared at the next good header.
                cur[0] = '\0';
                KIVO_BKP_LOG(cat, "Failed to parse section name[%s], errno=[0x%04X]", raw, KVLIBCErrGet());
            }
            continue;
        }
        if (cur[0] && !TakeValue(cat, raw, list, hash))
            return -1;
    }
    if (cur[0] && !Store())
        return -1;
    if (index == 0)
        return 0;  // sections whose names could not be read: no sets, no array
    // From here on the array belongs to the caller, so the guard must no longer free it.
    drop.dismiss();
    *ppSets = sets;
    return index;
}
