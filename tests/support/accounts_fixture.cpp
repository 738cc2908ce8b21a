/*
 * Puts the device root into one known state before each accounts test: account and group files,
 * name-service users, settings, caches and logs. AccountsTest::SetUp calls the writers and
 * removers in turn, and a test may call them again with other users or groups to vary the start.
 * The state lives in files that the next SetUp overwrites or removes, so there is no teardown.
 * InMemoryFolders stands apart from this and covers folders with memory file systems for as long
 * as the object lives.
 */
#include "accounts_fixture.h"

#include <cstdio>
#include <sys/mount.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo::test {

// The rows differ on purpose in what they lack: an empty misc or smb field means no line in that
// file, so hidden appears in passwd and shadow alone, while sysd and root are left out of the same
// two files.
std::vector<LocalUser> DefaultLocalUsers()
{
    return {
        {"root", 0, "root", "", ""},
        {"sysd", 1000, "", "", ""},
        {"legacy", 1022, "old id", "0:", "yes"},
        {"hidden", 1023, "", "", ""},
        {"admin", 1024, "System default user", "0:admin@example.com", "yes"},
        {"guest", 1025, "Guest", "0:", "yes"},
        {"alice", 1026, "Alice;, Smith", "3:alice@example.com", "yes"},
        {"Bob", 1027, "", "0:bob@example.com", "yes"},
    };
}

void WriteAccountFiles(const std::vector<LocalUser>& users, int nextUid)
{
    std::string passwd, shadow, misc, smb;
    misc = "#$_@UID__INDEX@_$" + std::to_string(nextUid) + "$\n# record user misc, format "
           "\"user_name:user_privilege:user_mail\"\n";
    for (const LocalUser& u : users) {
        const std::string uid = std::to_string(u.uid);
        passwd += u.name + ":x:" + uid + ":100:" + u.gecos + ":/var/services/homes/" + u.name + ":/bin/sh\n";
        shadow += u.name + ":$1$salt$hash" + u.name + ":19000:0:99999:7:::\n";
        if (!u.misc.empty())
            misc += u.name + ":" + u.misc + "\n";
        if (!u.smb.empty())
            smb += u.name + ":" + uid + ":" + std::string(32, 'A') + ":" + std::string(32, 'B') +
                   ":[U          ]:LCT-5F000000:\n";
    }
    WriteFile("/etc/passwd", passwd);
    WriteFile("/etc/shadow", shadow, 0600);
    WriteFile("/etc/kivouser.conf", misc);
    WriteFile("/usr/kivo/etc/private/smbpasswd", smb, 0600);
    WriteFile("/etc/kivoappprivilege.conf", "ALICE:KIVO.FTP:KIVO.WebDav\n");
}

void WriteNameServiceUsers()
{
    // "files" comes first, so a local account wins over an extrausers one of the same name.
    WriteFile("/etc/nsswitch.conf",
              "passwd: files extrausers\nshadow: files extrausers\ngroup: files extrausers\n");
    // With 9000 bytes in one field, getpwnam_r answers ERANGE for a smaller buffer, so a caller
    // has to grow its buffer to see this user.
    WriteFile("/var/lib/extrausers/passwd", "CORP\\alice:x:200001:200000:" + std::string(9000, 'g') +
                                                ":/home/CORP/alice:/bin/sh\n"
                                                "bob@corp.example:x:200002:200000:Bob:/home/bob:/bin/sh\n");
    WriteFile("/var/lib/extrausers/shadow", "CORP\\alice:$6$x$y:19000:100000:99999:7:::20000:\n", 0600);
    WriteFile("/var/lib/extrausers/group", "CORP\\domain users:x:200000:\n");
}

// A null list gives an empty vector. The items are copied, so the result stays valid after the
// list is freed.
std::vector<std::string> Items(PKVLIBSZLIST pList)
{
    std::vector<std::string> v;
    for (int i = 0; pList && i < pList->nItem; ++i)
        v.push_back(KVLIBCSzListGet(pList, i));
    return v;
}

// Goes by how the program is linked and does not try a lookup.
bool NameServiceVisible()
{
    return !LinkedStatically();
}

// Goes through the shell for the wildcard; -f keeps it quiet when there is no cache.
void RemoveUserCache()
{
    Run("rm -f /tmp/.db.user.*");
}

std::string DefaultGroupFile()
{
    return "#$_@GID__INDEX@_$65540$\n"
           "root:x:0:\n"
           "users:x:100:\n"
           "administrators:x:101:admin,alice\n"
           "legacy:x:102:\n"
           "sysgrp:x:1000:\n"
           "staff:x:65540:alice,Bob\n";
}

// Does not touch the group cache files, which have their own RemoveGroupCache.
void WriteGroupFiles(const std::string& group, const std::string& desc)
{
    WriteFile("/etc/group", group);
    WriteFile("/etc/group_desc", desc);
}

void RemoveGroupCache()
{
    Run("rm -rf /tmp/.db.group.*");
}

namespace {

// The library keeps its lock folder open, since nothing mounts over /tmp on
// a running device. A test that does must have it look again: processes
// forked after the mount would otherwise lock files of the folder below it,
// while any that looks again locks the new one, and neither excludes the other.
void LookAtTheLockFolderAgain()
{
    KVLIBCFileLockCheckDir();
}

}  // namespace

InMemoryFolders::InMemoryFolders(std::vector<std::string> dirs) : dirs_(std::move(dirs))
{
    // Once a mount fails the later ones are not tried and Ok() stays false. Mounting needs
    // privileges, so a test should ask Ok() before it counts on the folders being empty.
    for (const std::string& d : dirs_)
        ok_ = ok_ && mount("test", d.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, d == "/tmp" ? "mode=1777" : "mode=0755") == 0;
    LookAtTheLockFolderAgain();
}

InMemoryFolders::~InMemoryFolders()
{
    // Goes in reverse so that a folder mounted inside an earlier one is released first. MNT_DETACH
    // lets the unmount succeed while files there are still open, as the library's lock folder may
    // be; that is why the look at the folder comes after the loop.
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it)
        umount2(it->c_str(), MNT_DETACH);
    LookAtTheLockFolderAgain();
}

void AccountsTest::SetUp()
{
    // A stand-alone device with the factory settings, whatever a test before changed.
    static const std::string info = ReadFile("/etc/kivoinfo.conf");
    // info is read once, by the first SetUp of the process, and written back by each one. It holds
    // the factory settings only if nothing changed the file before that first read.
    WriteFile("/etc/kivoinfo.conf", info);
    // Replaces the whole file, so share sections added by an earlier test are gone.
    WriteFile("/usr/kivo/etc/smb.conf", "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n");
    RemoveAll("/usr/kivo/etc/private/domain_user");
    RemoveAll("/usr/kivo/etc/private/ldap_user");
    RemoveUserCache();
    RemoveGroupCache();
    RemoveAll("/tmp/.db.kivoshare.2661");
    RemoveAll("/tmp/current.admins");
    WriteAccountFiles(DefaultLocalUsers());
    WriteGroupFiles();
    WriteNameServiceUsers();
    WriteFile("/etc/TZ", "UTC0\n");
    // The fake appends its arguments to a file instead of logging. That file is removed next, so a
    // test finds only the calls made after its own SetUp.
    InstallFake("/usr/kivo/bin/kivologset1", "echo \"$@\" >> /tmp/fake.kivologset1.args");
    RemoveAll("/tmp/fake.kivologset1.args");
    // The error state belongs to the process and would otherwise carry over from the test before.
    KVLIBCErrSet(0, nullptr, 0);
    ClearSyslog();
}

}  // namespace kivo::test
