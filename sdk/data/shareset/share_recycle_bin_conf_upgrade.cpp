#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szlist.h"

extern "C" int KIVOShareRecycleBinConfUpgrade(void)
{
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "cifs_recycle_bin_enabled", "yes", 0) == 1) {
        kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> list(KVLIBCSzListAlloc(512));
        if (!list || KIVOShareEnum(list.addr(), 0x307) < 0)
            return -1;
        // The old key stays until every share has taken it, so a failed run
        // can be run again.
        if (KIVOShareRecycleStatusSet("home", 1) != 0)
            return -1;
        for (int i = 0; i < list.get()->nItem; ++i)
            if (KIVOShareRecycleStatusSet(KVLIBSZLIST_ITEM(list.get(), i), 1) != 0)
                return -1;
    }
    KVLIBCFileRemoveKey(KVLIB_SZF_KIVOINFO, "cifs_recycle_bin_enabled");
    return 0;
}
