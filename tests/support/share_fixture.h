// What the share tests start from: the account files, an smb.conf and no
// share cache.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_share.h"

namespace kivo::test {

// Owner of a share record.
struct ShareFree {
    void operator()(PKIVOSHARE p) const { KIVOShareFree(p); }
};
using ShareRec = std::unique_ptr<KIVOSHARE, ShareFree>;

// A record-shaped set of fields with the strings given.
struct Fields {
    std::string name, comment, path, deny, rw, ro;
    int fType = KIVO_SHARE_GUEST_NONE, browseable = 1, ftpFlags = 0;
    unsigned int status = 0;
    int lenEncKey = 32;
    KIVOSHARE Record() const
    {
        KIVOSHARE f = {};
        f.szName = const_cast<char*>(name.c_str());
        f.szComment = const_cast<char*>(comment.c_str());
        f.szPath = const_cast<char*>(path.c_str());
        f.szDenyList = const_cast<char*>(deny.c_str());
        f.szRWList = const_cast<char*>(rw.c_str());
        f.szROList = const_cast<char*>(ro.c_str());
        f.fType = fType;
        f.browseable = browseable;
        f.ftpFlags = ftpFlags;
        f.statusFlags = status;
        f.lenEncKey = lenEncKey;
        return f;
    }
};

// The reserved sections every fixture smb.conf starts with.
inline const char* kGlobal =
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "\tsecurity = user\n"
    "\n"
    "\tserver string = nas\n";

inline std::string ShareSection(const std::string& name, const std::string& path, const std::string& extra = "")
{
    return "[" + name + "]\n\tpath=" + path + "\n\tcomment=\"" + name + " files\"\n\tguest ok=no\n\twriteable=no\n" +
           extra;
}

// Removes the live cache and every temporary build file.
inline void RemoveShareCache()
{
    Run("rm -f /tmp/.db.kivoshare.*");
}

inline ino_t Inode(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// Sets the modification time of a file n seconds into the past or future.
void ShiftMtime(const char* path, int seconds);

// The stand-ins of the eCryptfs tools (tools/devsim/fakes): wrap tools that
// make key files of the device's sizes, a mount that binds the lower folder,
// a recording keyctl and the umount that takes -k; no key folder.
void InstallEncryptionStandIns();
// In the VM (tests/vm): the stand-ins, but the mount and keyctl are
// Debian's over the kernel's eCryptfs (tests/vm/shareenc/mount.ecryptfs).
void InstallVmEncryption();
// Saves the share's key file for the passphrase (the form of mode). 0 or -1.
int SaveShareKey(const char* name, const char* passphrase, int mode);

class ShareTest : public AccountsTest {
protected:
    void SetUp() override;
    // Writes smb.conf and drops the cache, so the next open builds it.
    static void WriteConf(const std::string& text);
    static ShareRec Get(const char* name);
    static std::vector<std::string> Enum(int mask, int* pResult = nullptr);
};

}  // namespace kivo::test
