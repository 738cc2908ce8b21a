// Key removal from the device settings, under the lock their setter takes.
#include "kivo_cxx/named_lock.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"
#include "steps/common/step_common.h"

extern "C" int UPDTInfoRemoveKey(const char* szKey)
{
    kivo::NamedLock lock(KVLIB_LOCK_INFO_EX, 5);
    if (!lock)
        return -1;
    const int removed = KVLIBCFileRemoveKey(KVLIB_SZF_KIVOINFO, szKey);
    if (lock.Release() != 0)
        return -1;
    return removed < 0 ? -1 : 0;
}
