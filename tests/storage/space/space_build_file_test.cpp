/*
 * Checks how job files named space_building_, a process number and a sequence number become a
 * linked list of build objects. The tests use their own process number for a live job and that of
 * a finished child for a dead one. Both start by clearing /tmp/space, because any job file left
 * there would join the list, and they free the lists they get.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_space.h"

using namespace kivo::test;

namespace {

// Returns the number of a process that has ended. The wait matters: an unreaped child stays a
// zombie and its number still names a process. The number could later be given to a new process,
// so it should be used soon.
pid_t DeadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::vector<std::string> Paths(PSPACE_BUILD_OBJECT list)
{
    std::vector<std::string> out;
    for (; list; list = list->pNext)
        out.push_back(list->szPath);
    return out;
}

TEST(SpaceBuildFiles, LiveJobsOnly)
{
    RemoveAll("/tmp/space");
    PSPACE_BUILD_OBJECT list = nullptr;
    EXPECT_EQ(KIVOSpaceBuildFileGet(&list), 0);  // no folder: no jobs
    EXPECT_EQ(list, nullptr);

    const std::string live = std::to_string(::getpid());
    const std::string dead = std::to_string(DeadPid());
    // The values also test the parser: quotes around the path are dropped, the empty item between
    // sdb and sdc is skipped so that three disks remain, and the second step line has no effect.
    WriteFile("/tmp/space/space_building_" + live + "_0",
              "pid=" + live +
                  "\npath=\"/volume2\"\nspace_type=1\ndevice_type=2\nstep=3\nbuild_task=1\nis_add_spare=1\n"
                  "pool_path=/dev/vg1\nbuilding_devices=/dev/md2,/dev/md3\ndisks=sda,sdb,,sdc\nraid_level=4\n"
                  "step=9\n");
    WriteFile("/tmp/space/space_building_" + dead + "_0", "pid=" + dead + "\npath=/volume3\n");
    // What the tools never name a job: a rewrite's temporary and other names.
    for (const std::string& name : {"space_building_" + live + "_1.Ab12Cd", std::string("space_building_x"),
                                   std::string("space_building_12"), std::string("space_building_")})
        WriteFile("/tmp/space/" + name, "pid=" + live + "\npath=/volume9\n");
    ASSERT_EQ(KIVOSpaceBuildFileGet(&list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pNext, nullptr);
    EXPECT_EQ(list->pid, ::getpid());
    EXPECT_STREQ(list->szPath, "/volume2");
    EXPECT_EQ(list->spaceType, 1);
    EXPECT_EQ(list->deviceType, 2);
    EXPECT_EQ(list->step, 3);  // the first line of a key wins
    EXPECT_EQ(list->buildTask, 1);
    EXPECT_EQ(list->blAddSpare, 1);
    EXPECT_EQ(list->raidLevel, 4);
    EXPECT_STREQ(list->szPoolPath, "/dev/vg1");
    EXPECT_EQ(list->pBuildingDevices->nItem, 2);
    ASSERT_EQ(list->pDisks->nItem, 3);
    EXPECT_STREQ(KVLIBCSzListGet(list->pDisks, 2), "sdc");
    KIVOSpaceBuildFileObjectFree(list);
    // Reading has a side effect: the job file of a dead process is deleted, while a file whose
    // name is no job name is left alone.
    EXPECT_FALSE(FileExists("/tmp/space/space_building_" + dead + "_0"));
    EXPECT_TRUE(FileExists("/tmp/space/space_building_" + live + "_1.Ab12Cd"));

    list = KIVOSpaceBuildFileObjectAlloc();
    EXPECT_EQ(KIVOSpaceBuildFileGet(&list), -1);  // the list must start empty
    KIVOSpaceBuildFileObjectFree(list);
    EXPECT_EQ(KIVOSpaceBuildFileGet(nullptr), -1);
    RemoveAll("/tmp/space");
}

// Later objects are linked in right behind the head. Reading a, b, c, d thus gives a, then a b,
// then a c b, and finally a d c b.
TEST(SpaceBuildFiles, FirstReadThenTheOthersInReverse)
{
    RemoveAll("/tmp/space");
    const std::string live = std::to_string(::getpid());
    // The sequence number is the character code, 97 for a, so the loop below can turn a file name
    // back into its volume.
    for (const char* v : {"a", "b", "c", "d"})
        WriteFile(std::string("/tmp/space/space_building_") + live + "_" + std::to_string(v[0]),
                  std::string("path=/volume_") + v + "\n");
    std::vector<std::string> readOrder;
    // Directory order depends on the file system, so it is observed here instead of assumed.
    DIR* d = ::opendir("/tmp/space");
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            readOrder.push_back("/volume_" + std::string(1, static_cast<char>(std::stoi(std::string(e->d_name).substr(
                                                              std::string(e->d_name).rfind('_') + 1)))));
    ::closedir(d);
    ASSERT_EQ(readOrder.size(), 4u);
    PSPACE_BUILD_OBJECT list = nullptr;
    ASSERT_EQ(KIVOSpaceBuildFileGet(&list), 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{readOrder[0], readOrder[3], readOrder[2], readOrder[1]}));
    KIVOSpaceBuildFileObjectFree(list);

    // A job file that holds nothing cannot be read: the whole call fails.
    WriteFile("/tmp/space/space_building_" + live + "_99", "");
    list = nullptr;
    // Four sound jobs are present as well, yet none is returned: the list stays null and there is
    // nothing to free.
    EXPECT_EQ(KIVOSpaceBuildFileGet(&list), -1);
    EXPECT_EQ(list, nullptr);
    RemoveAll("/tmp/space");
}

}  // namespace
