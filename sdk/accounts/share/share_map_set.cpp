/*
 * Copies a share's section from the share configuration into the rights map, so that its rights
 * can be found again when the disk returns. With a guid, the settings stand under the guid and the
 * share's name holds a link to it; without one, they stand under the name. KIVOShareMapGet reads
 * both forms. The section is read under the share's new name, so a rename must already be in the
 * configuration when this is called.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_file.h"

using namespace kivo::share;

namespace {

constexpr const char *kShareMapFormat = "\t%s=%s\n";

// The map is a regular file; whatever else stands at its path goes.
bool MapFileReady()
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link at this path counts as not regular and is
    // replaced.
    if (lstat(SZF_SHARE_RIGHT_MAP, &st) == 0 && S_ISREG(st.st_mode))
        return true;
    std::remove(SZF_SHARE_RIGHT_MAP);
    // O_EXCL makes the call fail if something has appeared at the path since the removal. The
    // fchmod is needed because the umask may narrow the mode given here.
    const int fd = open(SZF_SHARE_RIGHT_MAP, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || fchmod(fd, 0644) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to create %s, errno=%m", SZF_SHARE_RIGHT_MAP);
        if (fd >= 0)
            close(fd);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    close(fd);
    return true;
}

bool AddSection(const char *szName, PKVLIBSZHASH pHash)
{
    const int r = KVLIBCFileAddSection(SZF_SHARE_RIGHT_MAP, szName, pHash, kShareMapFormat);
    if (r <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to add section on %s:[%s], ret=%d, kivoerr=0x%04X", SZF_SHARE_RIGHT_MAP,
                 szName, r, KVLIBCErrGet());
        // A result of 0 is reported as ERR_KEY_EXISTS.
        if (r == 0)
            KVLIBC_ERR_SET(ERR_KEY_EXISTS);
        return false;
    }
    return true;
}

// Replaces the section (under a new name when given), or adds it when the
// map has none of that name yet: a share seen for the first time under a
// known disk gets its link.
bool SetSection(const char *szName, const char *szNewName, PKVLIBSZHASH pHash)
{
    // The fallback adds under szNewName, so callers pass a name there even when it does not
    // change.
    const int r = KVLIBCFileSetSection(SZF_SHARE_RIGHT_MAP, szName, szNewName, pHash, kShareMapFormat);
    if (r == 0 && KVLIBCErrGet() == ERR_NOT_FOUND)
        return AddSection(szNewName, pHash);
    if (r <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to set section on %s:[%s], ret=%d, kivoerr=0x%04X", SZF_SHARE_RIGHT_MAP,
                 szName, r, KVLIBCErrGet());
        return false;
    }
    return true;
}

bool StartsWith(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

extern "C" int KIVOShareMapSet(const char *szName, const KIVOSHARE *pShare, const char *szGuid)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        // szNew is set only when the record's name differs from szName, by a case-sensitive
        // comparison, so a change of case counts as a rename.
        const char *szNew =
            pShare && pShare->szName && std::strcmp(pShare->szName, szName) != 0 ? pShare->szName : nullptr;
        bool indexed = pShare && (pShare->statusFlags & KIVO_SHARE_STATUS_MEDIA);
        SzHash conf(KVLIBCSzHashAlloc(1024)), link(KVLIBCSzHashAlloc(1024)), present(KVLIBCSzHashAlloc(1024));
        if (!conf || !link || !present) {
            KIVO_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", KVLIBCErrGet());
            return -1;
        }
        const char *szCurrent = szNew ? szNew : szName;
        const int got = KVLIBCFileGetSection(SZF_SHARE_CONF, szCurrent, conf.addr());
        if (got <= 0) {
            KIVO_LOG(LOG_ERR, "Failed to get %s from %s, ret=%d, errno=0x%04X", szCurrent, SZF_SHARE_CONF, got,
                     KVLIBCErrGet());
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return -1;
        }
        if (KVLIBCSzHashSetValue(conf.addr(), "display name", szCurrent) < 0)
            return -1;
        // A share on an internal volume is left out with success unless ShareMapIsNeeded asks for
        // it. A section without a path skips this test and is stored.
        bool external = false;
        if (const char *path = KVLIBCSzHashGetValue(conf.get(), "path")) {
            external = StartsWith(path, "/volumeUSB") || StartsWith(path, "/volumeSATA");
            if (!external && !ShareMapIsNeeded(szName, nullptr))
                return 0;
        }
        if (!MapFileReady())
            return -1;
        std::string guid = szGuid ? szGuid : "";
        // Without a guid from the caller, an external share keeps the one its old name already
        // links to.
        if (!szGuid && external) {
            if (KVLIBCFileGetSection(SZF_SHARE_RIGHT_MAP, szName, link.addr()) > 0)
                if (const char *g = KVLIBCSzHashGetValue(link.get(), "guid"))
                    guid = g;
        }
        if (!guid.empty() && KVLIBCSzHashSetValue(link.addr(), "guid", guid.c_str()) < 0)
            return -1;
        const char *key = guid.empty() ? szName : guid.c_str();
        const int have = KVLIBCFileGetSection(SZF_SHARE_RIGHT_MAP, key, present.addr());
        if (have < 0) {
            KIVO_LOG(LOG_ERR, "Failed to get section[%s] from %s, kivoerr=0x%04X", key, SZF_SHARE_RIGHT_MAP,
                     KVLIBCErrGet());
            return -1;
        }
        // First entry for this key: the settings go under the guid, or under the current name
        // without one. For a guid "g1" and a share "usbshare1", [g1] gets the settings and
        // [usbshare1] gets guid=g1, after any older section of that name is removed.
        if (have == 0) {
            if (!AddSection(guid.empty() ? szCurrent : guid.c_str(), conf.get()))
                return -1;
            if (!guid.empty() && guid != szCurrent) {
                KVLIBCFileRemoveSection(SZF_SHARE_RIGHT_MAP, szCurrent);
                if (!AddSection(szCurrent, link.get()))
                    return -1;
            }
            return 0;
        }
        // Once media-indexed, always remembered as such.
        if (const char *v = KVLIBCSzHashGetValue(present.get(), "indexed"); !indexed && v && !std::strcmp(v, "yes"))
            indexed = true;
        if (indexed && KVLIBCSzHashSetValue(conf.addr(), "indexed", "yes") < 0)
            return -1;
        // A section left under the new name would collide with the one about to be renamed to it.
        if (szNew)
            KVLIBCFileRemoveSection(SZF_SHARE_RIGHT_MAP, szNew);
        const char *target = szNew ? szNew : szName;
        // The settings are written before the link, so a failure in the first call leaves the link
        // as it was.
        if (!guid.empty() && guid != szName)
            return SetSection(guid.c_str(), guid.c_str(), conf.get()) && SetSection(szName, target, link.get())
                       ? 0
                       : -1;
        return SetSection(szName, target, conf.get()) ? 0 : -1;
    });
}
