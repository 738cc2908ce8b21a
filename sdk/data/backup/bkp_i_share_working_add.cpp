/*
 * Records a state for this process in each share's section of the kList file, with the value of
 * Pid() as the key. Each section is read, changed by one key and written back, so the entries of
 * other processes are kept.
 */
#include <string>

#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

using namespace kivo::backup::share_working;

// Takes no lock itself: KIVOBkpIShareWorkingCheckSet calls it with the list lock held, which
// covers both the read and the write.
extern "C" int KIVOBkpIShareWorkingAdd(PKVLIBSZLIST pShares, const char *szState)
{
    if (!pShares || !szState) {
        KIVO_BKP_LOG(0, "Input bad parameter.");
        return -1;
    }
    const std::string pid = Pid();
    for (int i = 0; i < pShares->nItem; ++i) {
        const char *share = KVLIBCSzListGet(pShares, i);
        Hash hash(KVLIBCSzHashAlloc(1024));
        if (!share || !hash) {
            KIVO_BKP_LOG(0, "Out of memory!!");
            return -1;
        }
        const int n = KVLIBCFileGetSection(kList, share, hash.addr());
        if (n < 0)
            return -1;
        if (KVLIBCSzHashSetValue(hash.addr(), pid.c_str(), szState) < 0) {
            KIVO_BKP_LOG(0, "Set hash failed. key=[%s], value=[%s]", pid.c_str(), szState);
            return -1;
        }
        // With no entries read, the section is added; otherwise the one in place is replaced.
        const int r = n > 0 ? KVLIBCFileSetSection(kList, share, share, hash.get(), nullptr)
                            : KVLIBCFileAddSection(kList, share, hash.get(), nullptr);
        if (r <= 0) {
            KIVO_BKP_LOG(0, "Add %s section failed.", share);
            return -1;
        }
    }
    return 0;
}
