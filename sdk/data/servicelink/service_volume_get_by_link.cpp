#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// The volume holding a link target: its parent, or the parent's parent when
// the parent is a database folder (/volume1/@database/mysql gives /volume1).
std::string VolumeOf(const std::string &target)
{
    auto parent = [](const std::string &p) {
        const size_t s = p.find_last_of('/');
        if (s == std::string::npos)
            return std::string(".");
        return s == 0 ? std::string("/") : p.substr(0, s);
    };
    std::string vol = parent(target);
    const size_t s = vol.find_last_of('/');
    if (s != std::string::npos && vol.compare(s + 1, std::string::npos, "@database") == 0)
        vol = parent(vol);
    return vol;
}

}  // namespace

extern "C" int KIVOServiceVolumeGetByLink(const char *szLink, char *szTarget, int cbTarget,
                                          char *szVolume, int cbVolume)
{
    if (!szLink || !*szLink || !szTarget || !szVolume || cbTarget <= 0 || cbVolume <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::memset(szTarget, 0, cbTarget);
    const ssize_t n = readlink(szLink, szTarget, cbTarget);
    // No link: nothing there, or a file where the link folder should be
    // (the link set replaces it by a folder).
    if (n < 0 && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    if (n < 0 || n >= cbTarget) {
        if (n >= cbTarget)
            szTarget[cbTarget - 1] = '\0';
        KIVO_LOG_FN(LOG_ERR, "szLinkPath = %s ,link value = %s , errno=%m", szLink, szTarget);
        std::memset(szTarget, 0, cbTarget);
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    const int answer = KIVOShareCheckFolderState(szTarget) > 0 ? 1 : 0;
    const std::string vol = VolumeOf(szTarget);
    snprintf(szVolume, cbVolume, "%s", vol.c_str());
    return answer;
}
