/*
 * Decides whether an absolute path belongs in the media index. Outside the share "homes" the
 * share's media flag decides; inside it, only a user's photo or music folder counts, and only
 * while the matching package setting is "yes". A path in a recycle bin never counts.
 */
#include <cstring>
#include <string>
#include <strings.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_share.h"
#include "kvlib_file.h"

namespace {

// Inside the share "homes": a user's folder and then name, followed by '/' or the end.
bool UserFolder(const std::string &path, const std::string &homes, const char *name)
{
    if (path.compare(0, homes.size(), homes) != 0 || path.size() <= homes.size() + 1 || path[homes.size()] != '/')
        return false;
    // With homes at "/volume1/homes", the path "/volume1/homes/u1/photo/x.jpg" leaves
    // "photo/x.jpg", which matches "photo"; "photos/x.jpg" would not.
    const size_t user = path.find('/', homes.size() + 1);
    if (user == std::string::npos)
        return false;
    const std::string rest = path.substr(user + 1);
    const size_t n = std::strlen(name);
    return rest.compare(0, n, name) == 0 && (rest.size() == n || rest[n] == '/');
}

}  // namespace

extern "C" int KIVOIndexIsMediaPath(const char *szAbsPath, int *pInRecycle)
{
    if (!szAbsPath)
        return 0;
    const std::string path(szAbsPath);
    bool homes = false;
    if (path.rfind("/volume", 0) == 0) {
        // Takes the second component, "homes" in "/volume1/homes/u1". A bare "/volume1" has none
        // and leaves the flag false.
        const size_t a = path.find('/', 1);
        if (a != std::string::npos) {
            const size_t b = path.find('/', a + 1);
            homes = strcasecmp(path.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1).c_str(),
                               "homes") == 0;
        }
    }
    const int inBin = KIVOShareIsShareRecycle(szAbsPath);
    // Stored before the share lookup, so the caller learns of the bin even when the answer is 0; a
    // null path leaves it untouched.
    if (pInRecycle)
        *pInRecycle = inBin;
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share;
    if (KIVOShareGetByAttrStr(szAbsPath, KIVO_SHARE_ATTR_PATH, share.addr()) != 0)
        return 0;
    if (!homes || inBin)
        return !inBin && (share.get()->statusFlags & KIVO_SHARE_STATUS_MEDIA) ? 1 : 0;
    if (std::strcmp(share.get()->szName, "homes") != 0)
        return 0;
    const std::string root = share.get()->szPath;
    if (KVLIBCFileCheckKeyValue("/var/packages/PhotoDeck/etc/settings.conf", "runpersonalphotodeck", "yes", 0) == 1 &&
        UserFolder(path, root, "photo"))
        return 1;
    if (KVLIBCFileCheckKeyValue("/var/packages/AudioDeck/etc/audio.conf", "enable_personal_library", "yes", 0) == 1 &&
        UserFolder(path, root, "music"))
        return 1;
    return 0;
}
