/*
 * Converts a file's old attribute storage into a single stream file. Two sources compete: the
 * attribute files in the layout 0 folder and a companion file beside them, and the later access
 * time decides. Either a new stream is built from the attribute files or the companion is renamed
 * into place. An existing stream ends the call with 1 before anything is touched, and 2 means
 * neither source was found.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

using namespace kivo::ea;

namespace {

// An attribute file of the old folder: not one of the system's own kinds
// ("KIVO..."), no colon.
bool IsAttribute(const char *name)
{
    return std::strncmp(name, "KIVO", 4) != 0 && !std::strchr(name, ':') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The access time serves only to choose between the sources; it is not stored in the stream.
struct Attribute {
    std::string name;
    time_t atime;
};

// A folder that cannot be opened gives an empty list, not an error. Links, special files and names
// over KIVO_EAS_NAME_MAX are left out, so they stay in the old folder.
std::vector<Attribute> Attributes(const char *szDir)
{
    std::vector<Attribute> out;
    kivo::UniqueDir d(opendir(szDir));
    if (!d)
        return out;
    while (dirent *e = readdir(d.get())) {
        struct stat st;
        if (!IsAttribute(e->d_name) || std::strlen(e->d_name) > KIVO_EAS_NAME_MAX ||
            fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.push_back({e->d_name, st.st_atime});
    }
    return out;
}

// Builds the stream of every attribute file in a new file beside the stream
// and renames it into place when it is whole: a crash leaves the old layout
// or the complete stream. The stored attribute files go only afterwards.
int BuildStream(const char *szPath, const char *szStream, const std::vector<Attribute> &attrs)
{
    // The temporary file shares the stream's folder because rename works only within one file
    // system.
    std::string tmp = std::string(szStream) + ".XXXXXX";
    kivo::UniqueFd fd(mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Removes the temporary file on each early return; it is dismissed once the rename has
    // succeeded.
    kivo::ScopeExit dropTemp([&] { unlink(tmp.c_str()); });
    // The file services write streams as users.
    fchmod(fd.get(), 0777);
    // The file is still empty, so the open makes a fresh header. KIVOEASWrite demands the write
    // lock taken here.
    PKIVOEAS eas = KIVOEASOpen(fd.get(), KIVO_EAS_LOCK_WRITE);
    if (!eas)
        return -1;
    // Only files whose value reached the stream are listed. An attribute that fails is skipped and
    // its file survives in the old folder.
    std::vector<std::string> stored;
    std::vector<char> value;
    for (const Attribute &a : attrs) {
        char file[4096];
        if (EAPath(0, szPath, a.name.c_str(), file, sizeof file) != 0) {
            KIVO_LOG(LOG_ERR, "cannot EAPath[%s][%s] KivoErr=[0x%04X %s:%d]", szPath, a.name.c_str(),
                     KIVO_ERR_STATE_ARGS);
            continue;
        }
        kivo::UniqueFd in(open(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!in || fstat(in.get(), &st) != 0 || st.st_size > 0x7FFFFFF) {
            KVLIBC_ERR_SET(in ? ERR_SYSTEM_CALL : ERR_OPEN_FAILED);
            continue;
        }
        value.resize(static_cast<size_t>(st.st_size));
        if (!value.empty() && !PreadAll(in.get(), value.data(), value.size(), 0))
            continue;
        if (KIVOEASWrite(eas, a.name.c_str(), value.data(), static_cast<uint32_t>(value.size()), 0,
                         KIVO_EAS_REPLACE) < 0) {
            KIVO_LOG(LOG_ERR, "KIVOEASWrite error, KivoErr=[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            continue;
        }
        stored.push_back(file);
    }
    // The close frees the record and drops the lock but leaves the descriptor open, which the
    // fsync below still needs.
    KIVOEASClose(eas);
    // The order matters: the data must be on disk before the name points to it.
    if (fsync(fd.get()) != 0 || fd.close() != 0 || rename(tmp.c_str(), szStream) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    dropTemp.dismiss();
    for (const std::string &f : stored)
        unlink(f.c_str());
    return 0;
}

}  // namespace

extern "C" int EAIUpgradeStream(const char *szPath)
{
    char stream[4096], oldDir[4096];
    if (!szPath || EAPath(1, szPath, SZ_EA_KIND_STREAM, stream, sizeof stream) != 0 ||
        EADirPath(0, szPath, oldDir, sizeof oldDir) != 0)
        return -1;
    if (Exists(stream))
        return 1;
    try {
        const std::vector<Attribute> attrs = Attributes(oldDir);
        // Zero stands for no attribute found, just as adTime 0 stands for no usable companion.
        time_t newest = 0;
        for (const Attribute &a : attrs)
            newest = std::max(newest, a.atime);
        int r;
        char ad[4096];
        if (EAADPath(szPath, ad, sizeof ad) != 0) {
            r = KVLIBCErrGet() == ERR_PATH_TOO_LONG ? 0 : -1;
        } else {
            struct stat st;
            const time_t adTime = KIVOEACheckADFile(ad) == 0 && lstat(ad, &st) == 0 ? st.st_atime : 0;
            if (adTime == 0 && newest == 0) {
                // With attributes at 200 and a companion at 100 the stream is built; at 200 and
                // 200 the companion wins. Its attribute files are then neither merged nor deleted.
                r = 2;
            } else if (adTime < newest) {
                r = BuildStream(szPath, stream, attrs);
            } else {
                // A client's companion becomes the stream only when it is one.
                kivo::UniqueFd fd(open(ad, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                // Opening runs the full header check of EASIReadHeader. The record is not needed
                // beyond that and is closed before the rename.
                PKIVOEAS check = fd ? KIVOEASOpen(fd.get(), KIVO_EAS_LOCK_READ) : nullptr;
                if (!check) {
                    if (fd)
                        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
                    r = -1;
                } else {
                    KIVOEASClose(check);
                    std::string dir(stream);
                    dir.resize(dir.rfind('/'));
                    r = KIVOEAMkdir(0, dir.c_str()) == 0 && rename(ad, stream) == 0 ? 0 : -1;
                    // An ERR_MKDIR_FAILED already recorded is kept, as it names the earlier cause.
                    if (r != 0 && KVLIBCErrGet() != ERR_MKDIR_FAILED)
                        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
                }
            }
        }
        // Runs after failures too; DropOldDir leaves a folder that still holds files and counts
        // that as success.
        if (DropOldDir(oldDir) != 0)
            r = -1;
        return r;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
