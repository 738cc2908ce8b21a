// An encrypted share on the VM's eCryptfs module, once along the whole road:
// encrypted by share set, locked, unlocked with its passphrase, written to,
// decrypted. The mount is Debian's helper (mount.ecryptfs beside this file);
// the key files are made by the stand-in of the device's wrap tools, whose
// file sizes the library tells the passphrase kinds by (Debian's differ).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_fs.h"
#include "kivo_share_enc.h"
#include "kivo_share_set.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "share_fixture.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

using namespace kivo::test;

namespace {

constexpr const char* kSecret = "open-Sesame-in-the-VM";
constexpr const char* kPlain = "words that must never reach the disk as they are";

std::string Log()
{
    std::string all;
    for (const auto& l : SyslogLines())
        all += l + "\n";
    return all + RunText("cat /tmp/fake.*.args 2>/dev/null");
}

bool Mounted(const std::string& folder, const std::string& type)
{
    return RunText("grep -c ' " + folder + " " + type + " ' /proc/self/mounts") == "1";
}

// Every byte under dir, names and contents, as one text.
std::string Everything(const std::string& dir)
{
    return RunText("cd " + dir + " && find . | sort && find . -type f -exec cat {} +");
}

class ShareEncVm : public ShareTest {
protected:
    // /volume1 on a RAID 1 of two of the VM's disks, as the volume list
    // knows it from the space map.
    static void SetUpTestSuite()
    {
        PrepareVmStorage();
        MustRun("mdadm --create /dev/md2 --run --metadata=1.2 --level=1 --raid-devices=2 --assume-clean "
                "/dev/sda5 /dev/sdb5 && mkfs.ext4 -q -F /dev/md2 && mkdir -p /volume1 && "
                "mount -t ext4 /dev/md2 /volume1");
        WriteFile(SZF_SPACE_MAPPING, "<?xml version=\"1.0\"?>\n<spaces>\n<space path=\"/dev/md2\" "
                                     "reference=\"/volume1\"><device><raid path=\"/dev/md2\" level=\"raid1\"/>"
                                     "</device></space>\n</spaces>\n");
    }
    void SetUp() override
    {
        ShareTest::SetUp();
        InstallVmEncryption();
        InstallAclToolFake();
        kivo::test::Run("rm -rf /volume1/*");
        WriteFile("/volume1/data/notes.txt", kPlain);
        WriteFile("/volume1/data/sub/more.txt", std::string(100000, 'm'));
    }
    static int Set(unsigned status)
    {
        Fields f{"data", "", "/volume1/data"};
        f.status = status;
        KIVOSHARE rec = f.Record();
        return KIVOShareSet("data", &rec, nullptr);
    }
};

TEST_F(ShareEncVm, EncryptLockUnlockDecrypt)
{
    ASSERT_EQ(SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN), 0);

    ASSERT_EQ(Set(KIVO_SHARE_STATUS_ENCRYPTED), 0) << std::hex << KVLIBCErrGet() << "\n" << Log();
    ASSERT_TRUE(Mounted("/volume1/data", "ecryptfs")) << RunText("cat /proc/self/mounts");
    EXPECT_EQ(ReadFile("/volume1/data/notes.txt"), kPlain);
    EXPECT_EQ(KIVOGetFSType("/volume1/data/notes.txt", 0), KIVOGetFSType("/volume1", 0)) << "the lower folder's";
    WriteFile("/volume1/data/written.txt", std::string("through the mount: ") + kPlain);
    ::sync();
    // Names and contents in the lower folder are the cipher's.
    const std::string lower = Everything("/volume1/@data@");
    EXPECT_EQ(lower.find("notes"), std::string::npos);
    EXPECT_EQ(lower.find("written"), std::string::npos);
    EXPECT_EQ(lower.find("must never reach"), std::string::npos);
    EXPECT_EQ(RunText("find /volume1/@data@ -type f | wc -l"), "3");
    // The copy an encryption makes is "data_bkp" and the seconds it began at.
    EXPECT_EQ(RunText("ls /volume1 | grep -c '^data_bkp[0-9]*$' || true"), "0") << RunText("ls /volume1");
    EXPECT_EQ(RunText("ls /volume1 | grep -c _bkp || true"), "0");

    KIVOSHAREENCINFO lock{};
    std::snprintf(lock.szShareName, sizeof lock.szShareName, "data");
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_LOCK, &lock), 0);
    EXPECT_FALSE(Mounted("/volume1/data", "ecryptfs"));
    EXPECT_FALSE(FileExists("/volume1/data/notes.txt"));
    EXPECT_EQ(Everything("/volume1/@data@"), lower) << "locking changes no byte";

    // A share that is not its own stored auto-decrypt opens with its passphrase.
    KIVOSHAREENCINFO unlock{};
    std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
    std::snprintf(unlock.szPassphrase, sizeof unlock.szPassphrase, "nope");
    unlock.keyMode = SHARE_ENC_MODE_HASHED;
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), -1);
    EXPECT_FALSE(Mounted("/volume1/data", "ecryptfs"));
    std::snprintf(unlock.szPassphrase, sizeof unlock.szPassphrase, "%s", kSecret);
    ASSERT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0) << std::hex << KVLIBCErrGet() << Log();
    ASSERT_TRUE(Mounted("/volume1/data", "ecryptfs"));
    EXPECT_EQ(ReadFile("/volume1/data/notes.txt"), kPlain);
    EXPECT_EQ(ReadFile("/volume1/data/written.txt"), std::string("through the mount: ") + kPlain);

    ASSERT_EQ(Set(0), 0) << std::hex << KVLIBCErrGet() << Log();
    EXPECT_FALSE(Mounted("/volume1/data", "ecryptfs"));
    EXPECT_EQ(ReadFile("/volume1/data/notes.txt"), kPlain);
    EXPECT_EQ(ReadFile("/volume1/data/written.txt"), std::string("through the mount: ") + kPlain);
    EXPECT_EQ(ReadFile("/volume1/data/sub/more.txt"), std::string(100000, 'm'));
    EXPECT_FALSE(FileExists("/volume1/@data@"));
    EXPECT_EQ(RunText("ls -A " SZD_SHARE_ENC_KEY_DIR), "");
    ShareRec rec = Get("data");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->statusFlags & 0xF, 0u);
}

}  // namespace
