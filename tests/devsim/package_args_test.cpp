// The words of "devsim package": a flag never takes the word after it, so
// the option that follows a flag keeps its value.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/devsim/package_args.h"

namespace {

// The words start at argv[0], with no program name in front. The pointers lead into the by-value
// copy in words, so they hold just for the call. Without pError the message goes to a local string
// and is dropped.
bool Parse(std::vector<std::string> words, devsim::PackageArgs* out, std::string* pError = nullptr)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    std::string error;
    return devsim::ParsePackageArgs(static_cast<int>(argv.size()), argv.data(), out, pError ? pError : &error);
}

TEST(PackageArgs, FlagsLeaveTheNextOptionWhole)
{
    {
        std::ofstream("/tmp/kernel.img") << "KERNEL";
    }
    devsim::PackageArgs a;
    // Flags stand right before options here. Were --junior to take a word, --seed would be gone
    // and 7 would be left as a word of its own.
    ASSERT_TRUE(Parse({"--no-archive", "--image", "zImage=/tmp/kernel.img", "--junior", "--seed", "7",
                       "--bootloader", "--no-packages", "--unique", "board_x"},
                      &a));
    EXPECT_FALSE(a.spec.archive);
    ASSERT_EQ(a.hostImages.size(), 1u);
    EXPECT_EQ(a.hostImages[0].name, "zImage");
    EXPECT_EQ(a.hostImages[0].contents, "KERNEL");
    EXPECT_TRUE(a.junior);
    EXPECT_EQ(a.seed, 7u);
    EXPECT_TRUE(a.bootloader);
    EXPECT_FALSE(a.spec.packages);
    EXPECT_TRUE(a.uniqueGiven);
    EXPECT_EQ(a.spec.version.unique, "board_x");

    devsim::PackageArgs b;
    // --omit may be repeated; its values gather in the order given instead of the last one
    // winning.
    ASSERT_TRUE(Parse({"--junior", "--build", "1400", "--omit", "majorversion", "--omit", "buildphase"}, &b));
    EXPECT_TRUE(b.junior);
    EXPECT_FALSE(b.uniqueGiven);
    EXPECT_EQ(b.spec.version.buildnumber, "1400");
    EXPECT_EQ(b.spec.version.omit, (std::vector<std::string>{"majorversion", "buildphase"}));
}

TEST(PackageArgs, WrongWordsAreRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--seed"},                     // an option without its value
        {"--no-archive", "--build"},    // the same after a flag
        {"--bogus", "1"},               // an unknown option
        {"--image", "no-equals-sign"},  // an image without its host file
        {"--version", "four"},
    };
    // The messages print words[0], so a case needs at least one word.
    for (const auto& words : cases) {
        devsim::PackageArgs a;
        std::string error;
        EXPECT_FALSE(Parse(words, &a, &error)) << words[0];
        // A wrong word fails with the error left empty. The unreadable host file below is the
        // failure that brings a text, which tells the two kinds apart.
        EXPECT_EQ(error, "") << words[0];
    }
    devsim::PackageArgs a;
    std::string error;
    EXPECT_FALSE(Parse({"--image", "zImage=/tmp/none.img"}, &a, &error));
    EXPECT_EQ(error, "cannot read zImage=/tmp/none.img");
}

}  // namespace
