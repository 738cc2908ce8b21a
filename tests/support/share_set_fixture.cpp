/*
 * Sets up the volumes, arrays, shares and fakes that the tests of share changes run on. The arrays
 * and mounts are made once for the whole suite and held in static members, while SetUp empties the
 * two writable volumes and lays the shares, configuration and tools again before each test. A test
 * may therefore change anything on /volume1 and /volume2, but must leave the volumes themselves
 * mounted. The plug-in and the side-file helpers let a test see what a change ran and what it
 * stored beside a folder.
 */
#include "share_set_fixture.h"

#include "kivo_ea.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "kivo_space.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {

std::unique_ptr<MountedVolume> ShareSetTest::v1, ShareSetTest::v2, ShareSetTest::v5;
std::unique_ptr<MountedPseudo> ShareSetTest::usb;

namespace {

// One entry of the space mapping. Space(2, "/volume1", "raid1") ties /dev/md2 to /volume1, so the
// number must match an array written with WriteFixtureArray.
std::string Space(int md, const std::string& ref, const std::string& level)
{
    const std::string dev = "/dev/md" + std::to_string(md);
    return "<space path=\"" + dev + "\" reference=\"" + ref + "\"><device><raid path=\"" + dev + "\" level=\"" +
           level + "\"/></device></space>\n";
}

}  // namespace

void ShareSetTest::SetUpTestSuite()
{
    // What an earlier suite left goes first, as stale arrays would otherwise stand beside the four
    // written here.
    RemoveAll("/tmp/space");
    RemoveFixtureArrays();
    UseModelPortMasks();
    WriteFixtureArray(2, FixtureArrayRequests(1, 2), InSyncMembers({"sda3", "sdb3"}));
    WriteFixtureArray(3, FixtureArrayRequests(5, 3), InSyncMembers({"sda4", "sdb4", "sdc4"}));
    WriteFixtureArray(5, FixtureArrayRequests(1, 2), InSyncMembers({"sda5", "sdb5"}));
    WriteFixtureArray(6, FixtureArrayRequests(1, 2), InSyncMembers({"sda6", "sdb6"}));
    // /volume6 is in the mapping but gets no mount below, which gives the tests a known volume
    // that is not mounted.
    WriteFile(SZF_SPACE_MAPPING, "<?xml version=\"1.0\"?>\n<spaces>\n" + Space(2, "/volume1", "raid1") +
                                     Space(3, "/volume2", "raid5") + Space(5, "/volume5", "raid1") +
                                     Space(6, "/volume6", "raid1") + "</spaces>\n");
    v1 = std::make_unique<MountedVolume>("/volume1", "ext4", 64);
    v2 = std::make_unique<MountedVolume>("/volume2", "ext4", 64);
    v5 = std::make_unique<MountedVolume>("/volume5", "ext4", 8, "ro");
    usb = std::make_unique<MountedPseudo>("/volumeUSB1/usbshare1", "tmpfs", "none", "ro");
}

void ShareSetTest::TearDownTestSuite()
{
    // The mounts come off before the array files and the mapping that describe them are removed.
    usb.reset();
    v5.reset();
    v2.reset();
    v1.reset();
    RemoveFixtureArrays();
    RemoveAll("/tmp/space");
}

void ShareSetTest::SetUp()
{
    ShareTest::SetUp();
    ASSERT_TRUE(v1->ok() && v2->ok() && v5->ok() && usb->ok());
    // The volumes outlive each test, so their contents are emptied here. The pattern .[!.]* takes
    // hidden names and passes over . and .., which a plain .* could match.
    kivo::test::Run("rm -rf /volume1/* /volume2/* /volume1/.[!.]* /volume2/.[!.]* /tmp/victim /tmp/plugin.env.*");
    MustRun("mkdir -p /volume1/public /volume1/data /volume1/docs");
    WriteFile(kWriteBio, "1\n");
    // The port masks are the ones UseModelPortMasks writes; they are repeated because this
    // replaces the whole file.
    WriteFile("/etc.defaults/kivoinfo.conf",
              "usbportcfg=\"0x30000\"\nesataportcfg=\"0x40\"\ninternalportcfg=\"0xf\"\n"
              "supportfileindex=\"yes\"\nsupportNFS=\"yes\"\nusbcopy=\"yes\"\nsdcopy=\"yes\"\n");
    WriteFile("/etc/kivoinfo.conf", "");
    WriteFile("/etc/exports", "");
    InstallAclToolFake();
    InstallFake("/usr/kivo/bin/sqlite3", "exec /usr/bin/sqlite3 \"$@\"");
    WriteFile("/usr/kivo/etc.defaults/fileindex.sql", "CREATE TABLE files(path TEXT PRIMARY KEY);\n");
    InstallFake("/usr/kivo/bin/kivousbcam", "exit 1");
    InstallPlugin();
    RemoveAll(kPluginLog);
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("data", "/volume1/data") + ShareSection("docs", "/volume1/docs", "\tfileindex=yes\n"));
    // Needs the docs section of smb.conf and the sqlite3 and fileindex.sql laid above, so it comes
    // after them.
    ASSERT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "docs"), 0);
    WriteFile("/volume1/@eaDir/docs/KIVO@file_index_queue", "");
    // Clears the error the set-up calls may have left, so a test that reads the error sees its
    // own.
    KVLIBCErrSet(0, nullptr, 0);
}

void ShareSetTest::InstallPlugin(const std::string& body)
{
    const std::string path = "/usr/libexec/share_set/recorder";
    // The version query is answered and ends before the log line, so /tmp/plugins.log holds phases
    // only. Each phase has its own environment file, and a body such as "exit 1" decides how the
    // plug-in ends.
    WriteFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
              "echo \"$1\" >> /tmp/plugins.log\n"
              "env | sort > /tmp/plugin.env.$1\n" +
                  body + "\n",
              0755);
}

// The spaces around the folder make grep match the whole mount point field: /volume1/data does not
// count /volume1/data2. The limit of 100 rounds ends the loop when an umount keeps failing.
void ShareSetTest::UnmountAll(const std::string& folder)
{
    // Stacked mounts too: each kill of an encryption may have left one.
    for (int i = 0; i < 100 && RunText("grep -c ' " + folder + " ' /proc/self/mounts") != "0"; ++i)
        kivo::test::Run("umount " + folder);
}

bool ShareSetTest::ConfHas(const std::string& text)
{
    return ReadFile(SZF_SHARE_CONF).find(text) != std::string::npos;
}

std::string ShareSetTest::SideFile(const std::string& path)
{
    char out[4096] = "";
    EAPath(1, path.c_str(), SZ_EA_KIND_STREAM, out, sizeof out);
    return out;
}

void ShareSetTest::WriteSideFile(const std::string& path, const std::string& text)
{
    WriteFile(SideFile(path), text);
}

std::string ShareSetTest::ReadSideFile(const std::string& path)
{
    // A missing side file reads as empty text, the same as one that exists with no bytes.
    return FileExists(SideFile(path)) ? ReadFile(SideFile(path)) : "";
}

}  // namespace kivo::test
