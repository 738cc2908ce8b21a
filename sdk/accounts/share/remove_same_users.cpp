#include <cstring>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

extern "C" int RemoveSameUsers(char *szList)
{
    if (!szList) {
        KIVO_LOG(LOG_ERR, "szUserList is NULL!!\n");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow(-1, [&] {
        const std::vector<std::string_view> items = ListItems(szList);
        if (items.empty())
            return 0;
        if (items.size() == 1) {
            // Nothing to collapse or to order: the item alone.
            std::memmove(szList, items[0].data(), items[0].size());
            szList[items[0].size()] = '\0';
            return 1;
        }
        SzHash seen(KVLIBCSzHashAlloc(1024));
        SzList keys(KVLIBCSzListAlloc(512));
        if (!seen || !keys)
            return -1;
        // An item equal byte for byte to an earlier one collapses into it;
        // the hash's slot order is the order written back.
        for (std::string_view item : items)
            if (KVLIBCSzHashSetValue(seen.addr(), std::string(item).c_str(), "1") < 0) {
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
        if (KVLIBCSzHashEnumKey(seen.get(), keys.addr()) < 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        std::string out;
        for (int i = 0; i < keys.get()->nItem; ++i) {
            if (i)
                out += ',';
            out += KVLIBCSzListGet(keys.get(), i);
        }
        // Never longer than the list it came from.
        std::memcpy(szList, out.c_str(), out.size() + 1);
        return 1;
    });
}
