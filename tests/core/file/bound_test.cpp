// Every reader of key=value, section and line files stops at a line longer
// than 1 MiB, and at a device that never ends a line, with 0x4000; a writer
// then leaves the file as it was. A line of exactly the bound is read.
#include <functional>

#include "file_test_util.h"
#include "kivo_cxx/line_reader.h"

using namespace kivo::test;

namespace {

const std::string kDir = "/tmp/bound";
const std::string kFile = kDir + "/long.conf";

// One operation and the result it gives when reading fails.
struct Op {
    // Printed with a failed check, since the same assertions run for the whole table.
    const char* name;
    std::function<int(const char* path)> call;
    int failure = -1;
    // Set for operations that change the file. It adds the checks that the file stayed as it was,
    // and keeps the operation away from the device test.
    bool writes = false;
};

// The table both failure tests walk. The lookups ask for "z", which no line before the long one
// holds, so they cannot finish early. Several writers, such as RemoveKey with "a", already match
// on the first line and must still give up their change when the long line comes later.
std::vector<Op> Ops()
{
    // Static, so the lambdas can use it without a capture and it outlives this call.
    static char buf[64];
    return {
        {"GetKeyValue", [](const char* f) { return KVLIBCFileGetKeyValue(f, "z", buf, sizeof buf, 1); }},
        {"GetKeys", [](const char* f) { Hash h; return KVLIBCFileGetKeys(f, nullptr, &h.p, "="); }},
        {"GetPair", [](const char* f) { Hash h; return KVLIBCFileGetPair(f, &h.p); }},
        {"GetLine", [](const char* f) { return KVLIBCFileGetLine(f, "z", buf, sizeof buf, 1); }},
        {"ReadLines", [](const char* f) { List l; return KVLIBCFileReadLines(f, &l.p); }},
        {"EnumSection", [](const char* f) { List l; return KVLIBCFileEnumSection(f, &l.p); }},
        {"GetSection", [](const char* f) { Hash h; return KVLIBCFileGetSection(f, "s", &h.p); }},
        {"GetSectionValue", [](const char* f) { return KVLIBCFileGetSectionValue(f, "z", "k", buf, sizeof buf); }},
        {"SetKeyValue", [](const char* f) { return KVLIBCFileSetKeyValue(f, "z", "1", nullptr); }, -1, true},
        {"RemoveKey", [](const char* f) { return KVLIBCFileRemoveKey(f, "a"); }, -1, true},
        {"SetKeys", [](const char* f) { Hash s{{"z", "1"}}; return KVLIBCFileSetKeys(f, s.p, nullptr, nullptr); }, -1, true},
        {"AddLine", [](const char* f) { return KVLIBCFileAddLine(f, nullptr, "z", KVLIBC_FILE_LINE_AFTER); }, -1, true},
        {"AddLineAt", [](const char* f) { return KVLIBCFileAddLine(f, "zz", "z", 0); }, -1, true},
        {"SetLine", [](const char* f) { return KVLIBCFileSetLine(f, "zz", "z", 0); }, -1, true},
        {"RemoveLine", [](const char* f) { return KVLIBCFileRemoveLine(f, "a=1"); }, -1, true},
        {"ReplaceSubStr", [](const char* f) { return KVLIBCFileReplaceSubStr(f, "a", "b"); }, -1, true},
        {"AddSection", [](const char* f) { Hash h{{"k", "v"}}; return KVLIBCFileAddSection(f, "n", h.p, nullptr); }, -1, true},
        {"SetSection", [](const char* f) { Hash h{{"k", "v"}}; return KVLIBCFileSetSection(f, "s", "s", h.p, nullptr); }, -1, true},
        {"RemoveSection", [](const char* f) { return KVLIBCFileRemoveSection(f, "s"); }, -1, true},
        {"SetSectionValue", [](const char* f) { return KVLIBCFileSetSectionValue(f, "s", "k", "w", "%s=%s\n"); }, -1, true},
    };
}

// A small file with one line of `cb` bytes, line end included, in its middle.
std::string WithLineOf(size_t cb)
{
    // "zz=" and the line end take 4 of the bytes: for cb = 10 the line is "zz=", six x and the
    // line end. A cb below 4 would wrap around, as size_t has no negative values.
    return "a=1\n[s]\nk=v\nzz=" + std::string(cb - 4, 'x') + "\nlast=1\n";
}

TEST(LineBound, ALineOverTheBoundFailsEveryReaderAndLeavesTheFile)
{
    // Starts from an empty folder, so that a leftover found below comes from this run.
    RemoveAll(kDir);
    const std::string content = WithLineOf(kivo::kLineMax + 1);
    for (const Op& op : Ops()) {
        WriteFile(kFile, content);
        // Replacing the file by a renamed temporary one would give the path another inode, even
        // with equal content.
        const ino_t before = StatOf(kFile).st_ino;
        // Without this, the code recorded by the previous operation could satisfy the check below.
        ClearError();
        EXPECT_EQ(op.call(kFile.c_str()), op.failure) << op.name;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << op.name;
        if (!op.writes)
            continue;
        EXPECT_EQ(StatOf(kFile).st_ino, before) << op.name;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of over 1 MiB.
        EXPECT_TRUE(ReadFile(kFile) == content) << op.name << ": the file changed";
        // The dot at the end of the prefix keeps long.conf itself out of the result.
        EXPECT_TRUE(Leftovers(kDir, "long.conf.").empty()) << op.name;
    }
}

TEST(LineBound, ADeviceWithoutLineEndsEndsTheRead)
{
    for (const Op& op : Ops()) {
        if (op.writes)
            continue;
        ClearError();
        // /dev/zero gives NUL bytes without end and never a line feed, so only the bound can make
        // this call return.
        EXPECT_EQ(op.call("/dev/zero"), op.failure) << op.name;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << op.name;
    }
}

TEST(LineBound, ALineOfTheBoundIsReadWhole)
{
    RemoveAll(kDir);
    WriteFile(kFile, WithLineOf(kivo::kLineMax));
    char value[8];
    // Finding the key after the long line shows that reading went on past it. The result 2 is "1"
    // and its NUL.
    EXPECT_EQ(KVLIBCFileGetKeyValue(kFile.c_str(), "last", value, sizeof value, 0), 2);
    // The value has kLineMax - 4 bytes, and the result counts one more for the NUL.
    EXPECT_EQ(KVLIBCFileGetKeyValue(kFile.c_str(), "zz", nullptr, 0, 0), static_cast<int>(kivo::kLineMax - 3));
    ASSERT_EQ(KVLIBCFileSetKeyValue(kFile.c_str(), "last", "2", nullptr), 1);
    EXPECT_TRUE(ReadFile(kFile) == "a=1\n[s]\nk=v\nzz=" + std::string(kivo::kLineMax - 4, 'x') + "\nlast=2\n");
    // The same as the last line of a file, without its line end.
    WriteFile(kFile, "a=1\nzz=" + std::string(kivo::kLineMax - 3, 'x'));
    // Without a line end the whole bound is left for text: 3 bytes of "zz=" and kLineMax - 3 of
    // value, plus 1 in the result for the NUL.
    EXPECT_EQ(KVLIBCFileGetKeyValue(kFile.c_str(), "zz", nullptr, 0, 0), static_cast<int>(kivo::kLineMax - 2));
    WriteFile(kFile, "a=1\nzz=" + std::string(kivo::kLineMax - 2, 'x'));
    // One more x makes the line kLineMax + 1 bytes long, which fails even though no line end
    // follows.
    EXPECT_EQ(KVLIBCFileGetKeyValue(kFile.c_str(), "zz", nullptr, 0, 0), -1);
}

}  // namespace
