/*
 * Parses a cache record of the form name:password:gid:members into a group for the caller. Exactly
 * four fields are needed, the name must not be empty, and the password is ignored. The field and
 * member lists are freed on each way out by their owners.
 */
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOGroupDBUnpack(const char* szRecord, PKIVOGROUP* ppGroup)
{
    if (!szRecord || !ppGroup) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> fields(KVLIBCSzListAlloc(512));
    kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree> members(KVLIBCSzListAlloc(512));
    if (!fields || !members)
        return -1;
    if (KVLIBCStrSep(szRecord, ":", fields.addr()) != 4 || fields.get()->nItem != 4) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    const char* szName = KVLIBCSzListGet(fields.get(), 0);
    if (!*szName) {
        KVLIBC_ERR_SET(ERR_GROUP_INVALID_NAME);
        return -1;
    }
    const std::string gidText = KVLIBCSzListGet(fields.get(), 2);
    errno = 0;
    char* end = nullptr;
    const long long gid = std::strtoll(gidText.c_str(), &end, 10);
    // The whole field must be a decimal number from -1 to 2147483647. Comparing end with the start
    // refuses an empty field, and checking for the NUL refuses "100x". The domain and LDAP lists
    // use -1 as their gid.
    if (errno != 0 || end == gidText.c_str() || *end != '\0' || gid < -1 || gid > 0x7FFFFFFF) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    if (KVLIBCStrSep(KVLIBCSzListGet(fields.get(), 3), ",", members.addr()) < 0)
        return -1;
    std::vector<char*> ptrs;
    // The pointers are borrowed from the member list, which has to live until KIVOGroupAlloc2
    // returns; the null added after the loop ends the array.
    for (int i = 0; i < members.get()->nItem; ++i)
        ptrs.push_back(const_cast<char*>(KVLIBCSzListGet(members.get(), i)));
    ptrs.push_back(nullptr);
    return KIVOGroupAlloc2(ppGroup, szName, static_cast<int>(gid), ptrs.data());
}
