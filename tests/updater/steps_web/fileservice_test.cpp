// The file-service and photo-share steps on small files of older builds.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

// Some log texts expected below spell these paths out in full, so a changed path here needs the
// same change in those strings.
const std::string kFileserviceInfo = "/etc/kivoinfo.conf";
const std::string kFileserviceSmb = "/usr/kivo/etc/smb.conf";
const std::string kRsync = "/etc/rsyncd.conf";

// The step keeps the low end and pulls the high end down to low + 127, which makes 128 ports with
// both ends counted. For the wide case 55536 + 127 = 55663 replaces 56559, while 1000 to 1127 is
// just 128 ports and stays.
TEST(FileServiceSteps, PassivePortRangeIsCutTo128Ports)
{
    // Each case holds a name, the files before, the files after, the return code and, where given,
    // log texts. A missing low end counts as 0, so a high end of 200 falls to 127. With neither
    // key there is nothing to cut, and no key may be added.
    const StepCase cases[] = {
        {"wide", {{kFileserviceInfo, "ftplowport=\"55536\"\nftphighport=\"56559\"\n"}},
         {{kFileserviceInfo, "ftplowport=\"55536\"\nftphighport=\"55663\"\n"}}, 0, {"UpdateFTPPassivePortRange, err=0"}},
        {"exactly 128", {{kFileserviceInfo, "ftplowport=\"1000\"\nftphighport=\"1127\"\n"}},
         {{kFileserviceInfo, "ftplowport=\"1000\"\nftphighport=\"1127\"\n"}}, 0},
        {"no low end", {{kFileserviceInfo, "ftphighport=\"200\"\n"}}, {{kFileserviceInfo, "ftphighport=\"127\"\n"}}, 0},
        {"neither", {{kFileserviceInfo, "hostname=\"nas\"\n"}}, {{kFileserviceInfo, "hostname=\"nas\"\n"}}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateFTPPassivePortRange, c);
}

// A yes turns into three switches written on the spot where the old line stood, a no just loses
// its line. Either way the old option is gone afterwards, so a repeated run finds nothing left to
// convert.
TEST(FileServiceSteps, WriteOnlyOptionBecomesTheThreeFtpSwitches)
{
    const std::string before =
        "[global]\n"
        "\tworkgroup = WG\n"
        "[music]\n"
        "\tpath = /volume1/music\n"
        "\tftp write only = yes\n"
        "\tbrowseable = yes\n"
        "[photo]\n"
        "\tpath = /volume1/photo\n"
        "\tftp write only = no\n";
    // The new lines stand between path and browseable and are written as key=yes without blanks
    // round the sign, unlike their neighbours. The photo share gets no switches at all, not three
    // set to no.
    const std::string after =
        "[global]\n"
        "\tworkgroup = WG\n"
        "[music]\n"
        "\tpath = /volume1/music\n"
        "\tftp disable list=yes\n"
        "\tftp disable modify=yes\n"
        "\tftp disable download=yes\n"
        "\tbrowseable = yes\n"
        "[photo]\n"
        "\tpath = /volume1/photo\n";
    RunStepCaseTwice(UpdateConvertFTPWriteOnly, {"shares", {{kFileserviceSmb, before}}, {{kFileserviceSmb, after}}, 0, {"UpdateConvertFTPWriteOnly, err: 0"}});

    // The case above leaves the converted text behind, so the old text is laid again to give the
    // step real work. Mode and group are set to values that a freshly created file would hardly
    // get by itself. Giving the file to user 0 needs root rights.
    WriteFile(kFileserviceSmb, before, 0640);
    ASSERT_EQ(chown(kFileserviceSmb.c_str(), 0, 100), 0);
    ASSERT_EQ(UpdateConvertFTPWriteOnly(), 0);
    struct stat st {};
    ASSERT_EQ(stat(kFileserviceSmb.c_str(), &st), 0);
    // The mask strips the file type from st_mode and leaves the permission bits with setuid,
    // setgid and sticky. Comparing contents alone would not show a rewrite that lost the mode or
    // the group.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 100u);

    // A missing smb.conf is an error here, and the failed run may leave neither an empty smb.conf
    // nor a .tmp file beside it.
    RunStepCaseTwice(UpdateConvertFTPWriteOnly, {"no smb.conf",
                                            {{kFileserviceSmb, std::nullopt}},
                                            {{kFileserviceSmb, std::nullopt}, {kFileserviceSmb + ".tmp", std::nullopt}}, -1,
                                            {"Failed to open /usr/kivo/etc/smb.conf (No such file or directory)",
                                             "UpdateConvertFTPWriteOnly, err: -1"}});
}

// In rsyncd.conf a parameter ahead of the first [module] is the default for the modules, one below
// a module name holds for that module alone. The step therefore puts the line before [home] and
// not at the end of the file, where it would reach only [web].
TEST(FileServiceSteps, RsyncCharsetHoldsForEveryModule)
{
    // UTF-8 in capitals counts as set and keeps its spelling. A file whose last line has no end
    // gets one first, otherwise the new line would run into uid = root.
    const StepCase cases[] = {
        {"modules", {{kRsync, "uid = root\n[home]\n\tpath = /volume1/homes\n[web]\n\tpath = /volume1/web\n"}},
         {{kRsync, "uid = root\ncharset = utf-8\n[home]\n\tpath = /volume1/homes\n[web]\n\tpath = /volume1/web\n"}}, 0,
         {"UpdateAddRsyncCharSetInfo"}},
        {"set for all", {{kRsync, "charset = UTF-8\n[home]\n"}}, {{kRsync, "charset = UTF-8\n[home]\n"}}, 0,
         {"UpdateAddRsyncCharSetInfo"}},
        {"set for one module only", {{kRsync, "[home]\ncharset = utf-8\n"}},
         {{kRsync, "charset = utf-8\n[home]\ncharset = utf-8\n"}}, 0},
        {"a commented one does not count", {{kRsync, "#charset = utf-8\n"}},
         {{kRsync, "#charset = utf-8\ncharset = utf-8\n"}}, 0},
        {"no modules, no last line end", {{kRsync, "uid = root"}}, {{kRsync, "uid = root\ncharset = utf-8\n"}}, 0},
        {"no file", {{kRsync, std::nullopt}}, {{kRsync, std::nullopt}}, -1,
         {"KVLIBCFileAddLine(szFile=[/etc/rsyncd.conf], szKey=[charset = utf-8]) failed"}},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateAddRsyncCharSetInfo, c);
}

// Uses lstat, so a link is judged by itself and not by its target. If the call fails, the zeroed
// struct yields 0, which fails the comparison in the caller as well.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Metadata folders named @eaDir and what lies in them go to 0777, while the photo beside them
// keeps 0600. The service path is itself a link that the step has to go through, yet links found
// below it must not carry the change to their targets.
TEST(FileServiceSteps, MetadataFoldersOpenUpAndPlantedLinksLeadNowhere)
{
    // Leftovers of an earlier run would make the symlink calls below fail, as symlink does not
    // replace an existing name.
    RemoveAll("/volume1/photo");
    RemoveAll("/var/services");
    RemoveAll("/tmp/outside");
    const std::string album = "/volume1/photo/album/";
    WriteFile(album + "pic.jpg", "jpeg", 0600);
    WriteFile(album + "@eaDir/pic.jpg/SYNOPHOTO_THUMB_M.jpg", "thumb", 0600);
    // Starting from 0700 makes the change to 0777 visible, whatever mode the folders were created
    // with.
    ASSERT_EQ(chmod((album + "@eaDir").c_str(), 0700), 0);
    ASSERT_EQ(chmod((album + "@eaDir/pic.jpg").c_str(), 0700), 0);
    WriteFile("/tmp/outside/secret", "secret", 0600);
    // Tight modes on the target folder and its file turn a followed link into a failed check
    // further down.
    ASSERT_EQ(chmod("/tmp/outside", 0700), 0);
    // Links a share user could plant: inside a metadata folder, and one named like it.
    ASSERT_EQ(symlink("/tmp/outside/secret", (album + "@eaDir/evil").c_str()), 0);
    ASSERT_EQ(symlink("/tmp/outside", (album + "deep").c_str()), 0);
    ASSERT_EQ(symlink("/tmp/outside", "/volume1/photo/@eaDir"), 0);
    mkdir("/var/services", 0755);
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);

    for (int run = 0; run < 2; ++run) {
        ClearSyslog();
        ASSERT_EQ(UpdatePhotoEadirPrivilege(), 0);
        EXPECT_TRUE(SyslogContains("UpdatePhotoEadirPrivilege"));
        EXPECT_EQ(ModeOf(album + "@eaDir"), 0777u);
        EXPECT_EQ(ModeOf(album + "@eaDir/pic.jpg"), 0777u);
        EXPECT_EQ(ModeOf(album + "@eaDir/pic.jpg/SYNOPHOTO_THUMB_M.jpg"), 0777u);
        EXPECT_EQ(ModeOf(album + "pic.jpg"), 0600u);
        EXPECT_EQ(ModeOf("/tmp/outside"), 0700u);
        EXPECT_EQ(ModeOf("/tmp/outside/secret"), 0600u);
    }

    // Without the service link the step returns -1 and does not write its name to the log. The log
    // is cleared first, since the loop above left that very text there.
    RemoveAll("/var/services/photo");
    ClearSyslog();
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), -1);
    EXPECT_FALSE(SyslogContains("UpdatePhotoEadirPrivilege"));
    RemoveAll("/volume1/photo");
    RemoveAll("/tmp/outside");
}

// The step reads the target of the photo link and writes it after R: into both queues. Old content
// is replaced, not added to: R:/old is gone afterwards.
TEST(FileServiceSteps, ThumbnailQueuesNameTheShareFolder)
{
    const std::string thumb = "/var/spool/thumb_create.queue", flv = "/var/spool/flv_create.queue";
    RemoveAll("/var/services");
    mkdir("/var/services", 0755);
    mkdir("/var/spool", 0755);
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    RunStepCaseTwice(UpdateGenerateNewThumbnails, {"share",
                                              {{thumb, "R:/old\n"}, {flv, std::nullopt}},
                                              {{thumb, "R:/volume1/photo\n"}, {flv, "R:/volume1/photo\n"}}, 0,
                                              {"Ready write [/var/spool/thumb_create.queue]",
                                               "Ready write [/var/spool/flv_create.queue]",
                                               "UpdateGenerateNewThumbnails, err: 0"}});
    // A device without the photo share is no failure: the step returns 0 and creates no queue.
    RemoveAll("/var/services/photo");
    RunStepCaseTwice(UpdateGenerateNewThumbnails, {"no share",
                                              {{thumb, std::nullopt}, {flv, std::nullopt}},
                                              {{thumb, std::nullopt}, {flv, std::nullopt}}, 0,
                                              {"Not found /var/services/photo, skip Generate New Thumbnails"}});
    // readlink on a real folder fails with EINVAL, which gives the Invalid argument text. The step
    // then reports -1 and leaves the thumbnail queue unwritten.
    mkdir("/var/services/photo", 0755);
    RunStepCaseTwice(UpdateGenerateNewThumbnails, {"a folder, not a link",
                                              {{thumb, std::nullopt}},
                                              {{thumb, std::nullopt}}, -1,
                                              {"Fail to readlink, err=Invalid argument",
                                               "UpdateGenerateNewThumbnails, err: -1"}});
    RemoveAll("/var/services");
}

// The marker is an empty file, so its existence is the whole message. In the file lists nullopt
// means no such file and an empty string means a file without content.
TEST(FileServiceSteps, ExtendedAttributeMarker)
{
    mkdir("/var/spool", 0755);
    RunStepCaseTwice(UpgradeEA, {"marker",
                            {{"/var/spool/kivoeaupgrade.init", std::nullopt}},
                            {{"/var/spool/kivoeaupgrade.init", ""}}, 0,
                            {"UpgradeEA, err = 0"}});
}

}  // namespace
