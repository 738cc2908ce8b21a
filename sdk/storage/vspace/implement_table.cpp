/*
 * Holds the table of layer rows and the steps shared by the operations on a space's layers. A row
 * is found by type, and its function pointers do the layer's own work. LayerInput carries a
 * space's uuid and hash through one operation: Fetch fills them, TakeDownAbove unloads the layers
 * above the given type, and SetUpAbove loads them again.
 */
#include <cstdlib>
#include <cstring>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

namespace kivo::storage::vspace {

// Pointers to rows defined in other source files; a new layer needs its row here and a larger
// count.
const VIRTUAL_SPACE_IMPLEMENT* const kRows[3] = {&kFcacheRow, &kHaRow, &kSnapshotOrgRow};

// A null szOut or a cbOut of 0 or less means that no name is wanted; a null szDev is written as an
// empty string.
void PutDevice(char* szOut, int cbOut, const char* szDev)
{
    if (szOut && cbOut > 0)
        CopyCut(szOut, static_cast<size_t>(cbOut), szDev ? szDev : "");
}

// Stores the reference and path next to the layer's device, which is keyed by the row's name. The
// first failure stops the writing, and keys already set stay in the hash.
int RecordLayer(const VIRTUAL_SPACE_IMPLEMENT& row, PSPACE_INFO pSpace, const char* szDev, PKVLIBSZHASH* ppHash)
{
    if (KVLIBCSzHashSetValue(ppHash, SZK_VSPACE_REFERENCE, pSpace->szReference) < 0 ||
        KVLIBCSzHashSetValue(ppHash, SZK_VSPACE_SPACE, pSpace->szPath) < 0 ||
        KVLIBCSzHashSetValue(ppHash, row.szName, szDev) < 0)
        return -1;
    return 0;
}

// This and the next two functions fill the config slots of rows without a config: nothing is
// found, nothing is handed out, so nothing needs freeing.
int NoConfigSearch(const VSPACE_CONFIG_QUERY*, void**)
{
    return 0;
}

void* NoConfigGet()
{
    return nullptr;
}

void NoConfigFree(void*) {}

// The site is passed in so that the log names the calling row's place rather than this one. The
// result is 1 if spaceType shares a bit with mask, otherwise 0.
int SpaceTypeAllowed(const VSPACE_CANDO_ARGS* pArgs, int mask, const kivo::LogSite& site)
{
    if (!pArgs) {
        KIVO_LOG_AT(LOG_ERR, site.file, site.line, "bad parameters");
        return 0;
    }
    return (pArgs->spaceType & mask) != 0;
}

// The object owns what Fetch obtained, so uuid and hash must not be used after it has gone.
LayerInput::~LayerInput()
{
    std::free(uuid);
    KVLIBCSzHashFree(hash);
}

// Must succeed before the other two methods run, as both pass uuid and hash on.
bool LayerInput::Fetch(PSPACE_INFO pSpace, const kivo::LogSite& site)
{
    if (!pSpace) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    if (KIVOVirtualSpaceCommonInputGet(pSpace, &uuid, &hash) != 0) {
        KIVO_LOG_AT(LOG_ERR, site.file, site.line, "Failed to get space info " KIVO_ERR_STATE_FMT,
                    KIVO_ERR_STATE_ARGS);
        return false;
    }
    return true;
}

bool LayerInput::TakeDownAbove(PSPACE_INFO pSpace, int type, int action, int mode, char* szWork,
                               const kivo::LogSite& site)
{
    // Any answer but 1 is a refusal, and it comes before a single layer has been unloaded.
    if (KIVOVirtualSpaceCanDo(pSpace, action, type, nullptr) != 1)
        return false;
    if (KIVOVirtualSpaceImplementUpperUnload(uuid, pSpace, type, hash, mode, szWork, VSPACE_DEV_SIZE) != 0) {
        KIVO_LOG_AT(LOG_ERR, site.file, site.line, "Failed to unload top layer of space type [%X] of space [%s]",
                    type, pSpace->szPath);
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        return false;
    }
    return true;
}

void LayerInput::SetUpAbove(PSPACE_INFO pSpace, int type, const char* szTop, char* szOut, int cbOut,
                            const kivo::LogSite& site)
{
    char final[VSPACE_DEV_SIZE] = "";
    PutDevice(final, sizeof final, szTop);
    // A failed reload is only logged. final starts out as szTop, so the caller gets that device
    // unless the reload wrote another name.
    if (KIVOVirtualSpaceImplementUpperReload(type, szTop, uuid, pSpace, hash, final, sizeof final) != 0)
        KIVO_LOG_AT(LOG_ERR, site.file, site.line, "failed to reload layer for [%X] on device [%s] of space [%s]",
                    type, szTop, pSpace->szPath);
    PutDevice(szOut, cbOut, final);
}

}  // namespace kivo::storage::vspace

// Returns null for an unknown type, which callers must check; DropLayer turns it into
// ERR_VSPACE_NO_IMPLEMENT.
extern "C" const VIRTUAL_SPACE_IMPLEMENT* KIVOVirtualSpaceImplementGet(int type)
{
    for (const auto* row : kivo::storage::vspace::kRows)
        if (row->type == type)
            return row;
    KIVO_LOG(LOG_ERR, "Not found implementation of %d", type);
    return nullptr;
}
