/*
 * Answers whether an action on a layer kind may run on a space, and whether it calls for a reload.
 * The kind's own rule comes first: its row must be supported, and its permission slot must agree
 * with the space's configuration. The mask of layers present then settles the answer for the
 * action. A refusal returns 0 with the error state set, a NULL space -1.
 */
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The kind's own rule: support, then its permission with the space's
// configuration. 1 allowed, else 0 with the error state set.
int KindAllows(PSPACE_INFO pSpace, const char* szUuid, int action, int type)
{
    const VIRTUAL_SPACE_IMPLEMENT* row = KIVOVirtualSpaceImplementGet(type);
    if (!row) {
        KVLIBC_ERR_SET(ERR_VSPACE_NO_IMPLEMENT);
        return 0;
    }
    void* set = row->pfnConfigGet ? row->pfnConfigGet() : nullptr;
    void* config = nullptr;
    if (set) {
        const VSPACE_CONFIG_QUERY q = {szUuid, pSpace, set};
        // A search that finds nothing is no refusal here: the permission slot is asked with a NULL
        // configuration and decides.
        if (!row->pfnConfigSearch || row->pfnConfigSearch(&q, &config) != 1)
            config = nullptr;
    }
    int ok = 1;
    if (!row->pfnIsSupported || !row->pfnIsSupported()) {
        KVLIBC_ERR_SET(ERR_VSPACE_UNSUPPORTED);
        ok = 0;
    } else {
        const VSPACE_CANDO_ARGS a = {pSpace->type, config, action, action == VSPACE_ACTION_CREATE};
        if (!row->pfnCanDo || row->pfnCanDo(&a) != 1) {
            KVLIBC_ERR_SET(ERR_VSPACE_REFUSED);
            ok = 0;
        }
    }
    // Freed only after the permission slot has run, because config was found in this set.
    if (set && row->pfnConfigFree)
        row->pfnConfigFree(set);
    return ok;
}

}  // namespace

extern "C" int KIVOVirtualSpaceCanDo(PSPACE_INFO pSpace, int action, int type, int* pReload)
{
    if (!pSpace) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char* uuid = nullptr;
    if (KIVOVirtualSpaceCommonInputGet(pSpace, &uuid, nullptr) != 0) {
        KIVO_LOG_ERR_STATE(LOG_DEBUG, "Failed to get space info");
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        return 0;
    }
    // Types 0 and 7 skip the kind's rule and go straight to the mask.
    const int kind = type == 0 || type == 7 ? 1 : KindAllows(pSpace, uuid, action, type);
    std::free(uuid);
    if (!kind)
        return 0;
    // The early returns from here back leave *pReload unwritten.
    int mask = 0;
    if (KIVOVirtualSpaceLayerNumGet(pSpace, &mask) != 0) {
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        return 0;
    }
    if (action < 0 || action > VSPACE_ACTION_MAX) {
        KIVO_LOG(LOG_ERR, "bad action (%d) [%s]", action, pSpace->szPath);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    // With mask 3 and type 2, self is true and other false, although another layer is present too.
    // With mask 1 and type 2 it is the reverse. Type 0 never matches, so a layer of whatever kind
    // counts as other.
    const bool self = (mask & type) != 0;
    const bool other = mask != 0 && !self;
    int answer = 1;
    int reload = 0;
    switch (action) {
    // These pass only on a space with an empty mask, and then ask for a reload.
    case 0: case 2: case 5: case 7: case 8:
        if (other) {
            KVLIBC_ERR_SET(ERR_VSPACE_OTHER_LAYER);
            answer = 0;
        } else if (self) {
            KVLIBC_ERR_SET(ERR_VSPACE_PRESENT);
            answer = 0;
        }
        reload = answer;
        break;
    case 1: case 3: case 6: case 9:
        reload = mask != 0;
        break;
    case 4:
        answer = self ? 1 : 0;
        reload = 1;
        break;
    // A reload is needed only when a present layer has no change slot to follow the action with.
    case 10:
        reload = mask != 0 && !KIVOVirtualSpaceImplementIsChangeable(mask);
        break;
    default:  // 11
        break;
    }
    if (pReload)
        *pReload = reload;
    return answer;
}
