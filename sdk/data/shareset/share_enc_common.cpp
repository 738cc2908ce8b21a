/*
 * Supplies the building blocks for encrypted shares: access to the share record, the key directory
 * and key files, runs of the wrap and unwrap tools, and questions to the mount table. Secrets
 * reach the tools through standard input rather than the argument list, and the local buffers
 * holding them are wiped on the way out. The mount checks tell a caller whether a folder currently
 * shows its lower folder and whether something is mounted inside it.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mntent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_fs.h"
#include "kivo_share_set.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_szlist.h"
#include "share_enc_internal.h"

namespace kivo::shareenc {

// explicit_bzero is not optimised away, as a plain memset just before a free could be. The memory
// must still be allocated when the guard is destroyed.
Wipe::~Wipe()
{
    explicit_bzero(p_, cb_);
}

// With pInfo->pShare set, the caller's record is returned and pOwned stays untouched; otherwise
// the record belongs to pOwned, and the returned pointer is valid only as long as pOwned keeps it.
PKIVOSHARE RecordOf(PKIVOSHAREENCINFO pInfo, ShareRecord *pOwned)
{
    if (pInfo->pShare)
        return pInfo->pShare;
    PKIVOSHARE pShare = nullptr;
    if (KIVOShareGet(pInfo->szShareName, &pShare) != 0) {
        KIVOShareFree(pShare);
        KIVO_LOG(LOG_ERR, "KIVOShareGet(%s) failed, kivoerr=0x%04X", pInfo->szShareName, KVLIBCErrGet());
        return nullptr;
    }
    pOwned->reset(pShare);
    return pShare;
}

int StoreRecord(const char *szName, PKIVOSHARE pShare)
{
    if (KIVOShareSet(szName, pShare, nullptr) == 0)
        return 0;
    KIVO_LOG(LOG_ERR, "KIVOShareSet(%s) failed, kivoerr=0x%04X", szName, KVLIBCErrGet());
    return -1;
}

std::string KeyFilePath(const char *szName)
{
    return std::string(SZD_SHARE_ENC_KEY_DIR) + "/" + szName;
}

std::string SaltString()
{
    char buf[64];
    std::string salt = SZ_SHARE_ENC_SALT_DEFAULT;
    if (KVLIBCryptSettingGet(SZK_SHARE_ENC_SALT, buf, sizeof buf) == 1) {
        // MD5-crypt takes 8 characters of its own alphabet; anything else
        // would silently make another salt.
        const bool ok = std::strlen(buf) == 8 &&
                        std::strspn(buf, "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == 8;
        if (ok)
            salt = buf;
        else
            KIVO_LOG(LOG_WARNING, "bad %s, using the built-in one", SZK_SHARE_ENC_SALT);
    }
    return "$1$" + salt;
}

int KeyDirPrepare()
{
    const int state = KIVOShareCheckFolderState(SZD_SHARE_ENC_KEY_DIR);
    if (state < 0)
        return -1;
    if (state == 0) {
        // State 0 can also mean that a non-directory stands at the path; it has to go, or mkdir
        // would fail with EEXIST.
        KVLIBCExec("/bin/rm", "-f", SZD_SHARE_ENC_KEY_DIR, nullptr, nullptr);
        if (mkdir(SZD_SHARE_ENC_KEY_DIR, 0700) != 0) {
            KVLIBC_ERR_SET(ERR_MKDIR_FAILED);
            KIVO_LOG(LOG_ERR, "Failed to create encrypt key dir.");
            return -1;
        }
    }
    if (chmod(SZD_SHARE_ENC_KEY_DIR, 0700) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    return 0;
}

// -1 stands for missing or not a regular file, which keeps an empty file, size 0, apart.
long long FileSize(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    return KVLIBCExec("/bin/cp", "-f", from.c_str(), to.c_str(), nullptr) == 0;
}

namespace {

// Runs a tool that reads two secrets, one line each, from its input.
int RunTwoLines(const char *szTool, const char *szFile, const char *szFirst, const char *szSecond)
{
    std::string in = std::string(szFirst) + "\n" + szSecond + "\n";
    // Declared after the string, so it is destroyed first and wipes the buffer while that still
    // exists.
    Wipe wipe(in.data(), in.size());
    const char *argv[] = {szTool, szFile, nullptr};
    kivo::ToolIo io;
    io.szStdin = in.c_str();
    return kivo::RunTool(argv, io) == 0 ? 0 : -1;
}

}  // namespace

int RunWrap(const char *szFile, const char *szPass, const char *szWrapPass)
{
    return RunTwoLines(SZF_SHARE_ENC_WRAP, szFile, szPass, szWrapPass);
}

// Returns -1 if the tool failed to run or exited with 255, 1 if its output has fewer than two line
// ends, and 0 with the second line in pOut.
int RunUnwrap(const char *szFile, const char *szWrapPass, std::string *pOut)
{
    std::string in = std::string(szWrapPass) + "\n";
    std::string out;
    Wipe wipeIn(in.data(), in.size());
    const char *argv[] = {SZF_SHARE_ENC_UNWRAP, szFile, nullptr};
    kivo::ToolIo io;
    io.szStdin = in.c_str();
    io.pOut = &out;
    const int rc = kivo::RunTool(argv, io);
    // The lambda asks for the buffer only on exit, as the string may have been reallocated while
    // output was collected.
    kivo::ScopeExit wipeOut([&] { explicit_bzero(out.data(), out.size()); });
    if (rc < 0 || rc == 255)
        return -1;
    const size_t first = out.find('\n');
    if (first == std::string::npos)
        return 1;
    const size_t second = out.find('\n', first + 1);
    if (second == std::string::npos)
        return 1;
    // For the output lines "Key:" and "abc", first is 4 and second is 8, so 3 characters from
    // position 5 are taken: "abc".
    pOut->assign(out, first + 1, second - first - 1);
    return 0;
}

int RunRewrap(const char *szFile, const char *szOldWrapPass, const char *szNewWrapPass)
{
    return RunTwoLines(SZF_SHARE_ENC_REWRAP, szFile, szOldWrapPass, szNewWrapPass);
}

namespace {

// The mount points of the mount table, in the order mounted.
template <typename Fn>
bool EachMountPoint(Fn &&fn)
{
    // fn returns true to stop, and that becomes the result. A table that cannot be read gives
    // false, which the callers report as not mounted.
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(1024);
    if (!pList)
        return false;
    bool done = false;
    if (KIVOFSPathEnum(nullptr, &pList) == 0) {
        for (int i = 0; pList && i < pList->nItem && !done; ++i)
            done = fn(std::string_view(KVLIBCSzListGet(pList, i)));
    }
    KVLIBCSzListFree(pList);
    return done;
}

}  // namespace

bool IsMountedAt(const char *szPath)
{
    return EachMountPoint([&](std::string_view mp) { return mp == szPath; });
}

bool HasMountBelow(const char *szPath)
{
    const std::string_view path(szPath);
    return EachMountPoint([&](std::string_view mp) {
        // Demanding the slash keeps siblings out: for "/volume1/photo", "/volume1/photo/iso"
        // matches but "/volume1/photo2" does not, nor does the path itself.
        return mp.size() > path.size() + 1 && mp.substr(0, path.size()) == path && mp[path.size()] == '/';
    });
}

bool LowerViewMountedAt(const char *szFolder, const char *szLower)
{
    // The last mount on the folder is the one it shows.
    std::string type, source;
    if (FILE *f = setmntent("/proc/self/mounts", "r")) {
        while (const mntent *m = getmntent(f)) {
            if (std::strcmp(m->mnt_dir, szFolder) == 0) {
                // Copied, since getmntent reuses its buffer; a later match replaces the earlier
                // one.
                type = m->mnt_type;
                source = m->mnt_fsname;
            }
        }
        endmntent(f);
    }
    if (type.empty())
        return false;
    if (type == "ecryptfs") {
        char a[PATH_MAX], b[PATH_MAX];
        return source == szLower ||
               (realpath(source.c_str(), a) && realpath(szLower, b) && std::strcmp(a, b) == 0);
    }
    // Any other file system shows the lower folder only as a bind of it.
    struct stat folder, lower;
    // Equal device and inode numbers mean that both paths show the same directory.
    return stat(szFolder, &folder) == 0 && stat(szLower, &lower) == 0 && folder.st_dev == lower.st_dev &&
           folder.st_ino == lower.st_ino;
}

}  // namespace kivo::shareenc
