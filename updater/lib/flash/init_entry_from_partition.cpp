/*
 * Makes a plan row describe its partition as it stands, with fneedupdate 0 so that it is not
 * marked for writing.
 */
#include "internal.h"

extern "C" int UPDTInitEntryFromPartition(UPDT_PATCH_ENTRY* pRow, const FIS_IMAGE_DESC* pEntry)
{
    if (!pRow || !pEntry) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    pRow->start = pEntry->flash_base;
    pRow->size = pEntry->size;
    pRow->datalen = pEntry->data_length;
    const uint32_t have = gEraseBlockSize ? pEntry->size / gEraseBlockSize : 0;
    const uint32_t need = static_cast<uint32_t>(updt::flash::BlocksFor(pEntry->data_length));
    // The unsigned difference may wrap; as an int, 2 - 3 becomes -1.
    pRow->balance = static_cast<int>(have - need);
    pRow->delta = 0;
    pRow->fneedupdate = 0;
    return 0;
}
