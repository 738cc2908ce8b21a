/*
 * Checks how the board is recognised as junior and how the flash driver buffer calls react to the
 * kernel's answer. Both tests steer the code through files at fixed paths: the configuration and
 * hardware version files for the first, a simulated system call answer for the second. Those files
 * outlive a single call, so each step must write or remove what it depends on before it calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "devroot.h"
#include "entry/entry.h"
#include "kvlib_file.h"

using kivo::test::ReadFile;
using kivo::test::WriteFile;

TEST(Board, JuniorTest)
{
    // A unique of at least 7 characters is needed before the hardware version counts: "junior" has
    // 6, so even "NAS4-PPC-j\n" gives 0. The version loses its last character before its end is
    // compared with "-j".
    struct Case {
        const char* unique;     // nullptr: no key
        const char* hwVersion;  // nullptr: no entry
        int junior;
    } cases[] = {
        {"kivo_powerpc_nas1_junior", "NAS1-PPC\n", 1},
        {"sdkdebug", "NAS4-PPC\n", 1},
        {"sdkdebug_powerpc", "NAS4-PPC\n", 1},
        {"kivo_powerpc_nas4", "NAS4-PPC-j\n", 1},
        {"kivo_powerpc_nas4", "NAS4-PPC\n", 0},
        {"kivo_powerpc_nas4", "-j\n", 1},
        {"kivo_powerpc_nas4", "j\n", 0},         // one character left after the line end
        {"kivo_powerpc_nas4", "NAS4-PPC-j", 0},  // its last character is taken as the line end
        {"kivo_powerpc_nas4", nullptr, 0},
        {"_junior", nullptr, 1},
        {"junior", "NAS4-PPC-j\n", 0},  // shorter than 7 characters
        {nullptr, "NAS4-PPC-j\n", 0},
    };
    for (const auto& c : cases) {
        // Without a unique the file still exists but holds another key, which differs from the
        // missing file tried after the loop.
        WriteFile("/etc.defaults/kivoinfo.conf",
                  c.unique ? std::string("unique=\"") + c.unique + "\"\n" : "maxdisks=\"4\"\n");
        if (c.hwVersion)
            WriteFile(SZF_KIVO_HW_VERSION, c.hwVersion);
        else
            unlink(SZF_KIVO_HW_VERSION);
        EXPECT_EQ(KIVOModelIsJunior(), c.junior)
            << (c.unique ? c.unique : "(none)") << " / " << (c.hwVersion ? c.hwVersion : "(none)");
    }
    // The last row left "NAS4-PPC-j\n" in place, so this 0 comes from the missing configuration
    // file alone.
    unlink("/etc.defaults/kivoinfo.conf");
    EXPECT_EQ(KIVOModelIsJunior(), 0);
    EXPECT_EQ(KIVOModelHasNoMTD(), 0);
}

TEST(Board, FlashDriverBuffer)
{
    const char* answer = "/.devsim/sim/syscall405";
    unlink("/tmp/update.message");
    WriteFile(answer, "ENOSYS\n");  // a kernel without the call: only logged
    EXPECT_EQ(UPDTAllocMtdBuffer(), 0);
    EXPECT_EQ(UPDTFreeMtdBuffer(), 0);
    EXPECT_FALSE(kivo::test::FileExists("/tmp/update.message"));
    // 38 is ENOSYS on Linux.
    EXPECT_TRUE(kivo::test::SyslogContains("fail to malloc mtd driver buffer, error = 38"));

    WriteFile(answer, "0\n");
    EXPECT_EQ(UPDTAllocMtdBuffer(), 0);

    WriteFile(answer, "ENOMEM\n");
    EXPECT_EQ(UPDTAllocMtdBuffer(), -1);
    EXPECT_NE(ReadFile("/tmp/update.message")
                  .find("extramsg=\"Please reboot the system and upgrade immediately.\""),
              std::string::npos);
    // The ENOMEM answer is still in place, so freeing fails as well.
    EXPECT_EQ(UPDTFreeMtdBuffer(), -1);
    unlink(answer);
}
