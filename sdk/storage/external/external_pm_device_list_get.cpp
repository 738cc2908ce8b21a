/*
 * Collects the disk names that the SCSI hosts give in their kivo_pm_info files. Host folders are
 * taken in alphabetical order, each file's device list is cut into names, and these go into the
 * buffer, each followed by a blank. The result is 0 only if at least one name was written, so
 * "none found" and a failure look the same to KIVOExternalDiskPortCheck.
 */
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_external.h"
#include "kvlib_file.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// scandir allocates each entry and the array separately; this frees both on every return after the
// scan.
struct DirentsFree {
    int n;
    dirent **list;
    ~DirentsFree()
    {
        for (int i = 0; i < n; ++i)
            std::free(list[i]);
        std::free(list);
    }
};

}  // namespace

extern "C" int KIVOExternalPMDeviceListGet(const void *pOpenOnly, char *szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return -1;
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
    dirent **entries = nullptr;
    const int n = ::scandir(SZD_SCSI_HOST, &entries, nullptr, alphasort);
    if (n <= 0) {
        std::free(entries);
        return -1;
    }
    DirentsFree guard{n, entries};
    size_t used = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (::fnmatch("host*", entries[i]->d_name, 0) != 0)
            continue;
        const std::string file = std::string(SZD_SCSI_HOST) + entries[i]->d_name + "/kivo_pm_info";
        char value[256] = "";
        if (KVLIBCFileGetKeyValue(file.c_str(), "kivo_device_list", value, sizeof value, 0) <= 0)
            continue;
        std::string_view rest(value);
        // "/dev/sdb,/dev/sdc" gives "sdb" and "sdc", one per round. A name ends at the first
        // character that is no letter, and if that is not a comma the rest of this host's list is
        // dropped.
        while (kivo::storage::StartsWith(rest, "/dev/")) {
            rest.remove_prefix(5);
            size_t len = 0;
            while (len < rest.size() && len < 15 && IsLetter(rest[len]))
                ++len;
            const std::string name(rest.substr(0, len));
            rest.remove_prefix(len);
            bool listed = !name.empty();
            // The pointer is only a flag and is not read through: if it is set, a disk counts only
            // when it opens for reading and writing.
            if (listed && pOpenOnly) {
                kivo::UniqueFd fd(::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC));
                listed = static_cast<bool>(fd);
            }
            if (listed) {
                // The sum covers the name and its blank, and ">=" keeps the last byte zero. Too
                // small a buffer fails the whole call, with the earlier names still in it.
                if (used + name.size() + 1 >= static_cast<size_t>(cbBuf)) {
                    KIVO_LOG_AT(LOG_ERR, "external_disk_port_enum_simple", __LINE__,
                                "Device list string overflow!!!");
                    return -1;
                }
                std::memcpy(szBuf + used, name.data(), name.size());
                used += name.size();
                szBuf[used++] = ' ';
                any = true;
            }
            if (rest.empty() || rest[0] != ',')
                break;
            rest.remove_prefix(1);
        }
    }
    return any ? 0 : -1;
}
