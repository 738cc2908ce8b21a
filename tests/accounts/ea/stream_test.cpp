/*
 * Drives the attribute stream through its open, write, search, update and close calls and compares
 * the file with images built by hand. A stream is a 120-byte header, a table of padded entries,
 * then the values in table order, so adding or removing an entry shifts the values and changes
 * offsets throughout. The fixture owns the descriptor; KIVOEASClose leaves it open, which lets a
 * test open the stream again on the same one. The last test feeds damaged images to KIVOEASOpen
 * and expects a refusal that leaves the bytes untouched.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "be_bytes.h"
#include "devroot.h"
#include "kivo_ea.h"
#include "kvlib_error.h"

namespace kivo::test {
namespace {

const char* kFile = "/tmp/stream.test";

// The header a stream of that total size, table end and data length has.
std::string Header(uint32_t total, uint32_t start, uint32_t length, uint16_t count)
{
    // The fields that tests patch later lie at fixed offsets: "ATTR" at 84, total size at 92, data
    // start at 96, data length at 100 and entry count at 118. The Finder Info entry spans from 50
    // to the end of the file, so it encloses the attributes, and the fork after it is empty.
    std::string h = Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) +
                    Be32(total - 50) + Be32(2) + Be32(total) + Be32(0) + std::string(32, '\0') + Be16(0) + "ATTR" +
                    Be32(0) + Be32(total) + Be32(start) + Be32(length) + std::string(12, '\0') + Be16(0) + Be16(count);
    return h;
}

std::string Entry(uint32_t off, uint32_t len, const std::string& name)
{
    // The fixed part is 11 bytes, and the stored name length counts the NUL. The size is rounded
    // up to a multiple of 4: "a" gives (2 + 14) & ~3 = 16, "first" gives (6 + 14) & ~3 = 20.
    std::string e = Be32(off) + Be32(len) + Be16(0) + char(name.size() + 1) + name + '\0';
    e.resize((name.size() + 1 + 14) & ~3u, '\0');
    return e;
}

class Stream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A leftover file from another test would be read as an existing stream; an empty one
        // makes the first write create the header.
        RemoveAll(kFile);
        fd_ = open(kFile, O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd_, 0);
        KVLIBCErrSet(0, nullptr, 0);
    }
    void TearDown() override { close(fd_); }
    PKIVOEAS Open(int mode = KIVO_EAS_LOCK_WRITE) { return KIVOEASOpen(fd_, mode); }
    int fd_ = -1;
};

TEST_F(Stream, FirstAttributeByteForByte)
{
    PKIVOEAS s = Open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(KIVOEASWrite(s, "a", "wxyz", 4, 0, 0), 4);
    ASSERT_EQ(KIVOEASClose(s), 0);
    // One 16-byte entry after the 120-byte header puts the value at 136, and 4 bytes of value end
    // the file at 140.
    EXPECT_EQ(ReadFile(kFile), Header(140, 136, 4, 1) + Entry(136, 4, "a") + "wxyz");
    EXPECT_EQ(ReadFile(kFile).size(), 140u);
}

TEST_F(Stream, AddsShiftRewritesAndOffsets)
{
    PKIVOEAS s = Open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(KIVOEASWrite(s, "first", "AAAA", 4, 0, 0), 4);
    // The second entry (16 bytes) moves the first value by its size.
    ASSERT_EQ(KIVOEASWrite(s, "b", "xyz", 3, 5, 0), 3);
    // "first" takes 20 bytes of table, "b" 16.
    std::string want = Header(156 + 12, 156, 12, 2) + Entry(156, 4, "first") + Entry(160, 8, "b") + "AAAA" +
                       std::string(5, '\0') + "xyz";
    EXPECT_EQ(ReadFile(kFile), want);

    // A shorter rewrite keeps the length; the entry and its value go last.
    errno = 0;
    // Without the replace flag an existing name is refused with EEXIST. The zero-length write
    // after it returns 0 even so, and the image compared below shows that it changed nothing.
    EXPECT_EQ(KIVOEASWrite(s, "first", "Z", 1, 0, 0), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(KIVOEASWrite(s, "first", "", 0, 0, 0), 0);
    ASSERT_EQ(KIVOEASWrite(s, "first", "Z", 1, 0, KIVO_EAS_REPLACE | KIVO_EAS_NO_CREATE), 1);
    // "Z" overwrites the first byte of "AAAA" and the other three stay. The data area is still 12
    // bytes, but "b" now comes first at 156 and "first" follows at 156 + 8 = 164.
    want = Header(168, 156, 12, 2) + Entry(156, 8, "b") + Entry(164, 4, "first") + std::string(5, '\0') + "xyz" +
           "ZAAA";
    EXPECT_EQ(ReadFile(kFile), want);
    // A longer one grows it.
    ASSERT_EQ(KIVOEASWrite(s, "b", "1234567890", 10, 0, KIVO_EAS_REPLACE), 10);
    errno = 0;
    EXPECT_EQ(KIVOEASWrite(s, "missing", "x", 1, 0, KIVO_EAS_NO_CREATE | KIVO_EAS_REPLACE), -1);
    EXPECT_EQ(errno, ENOENT);
    // Names that differ in case are two attributes.
    ASSERT_EQ(KIVOEASWrite(s, "B", "q", 1, 0, KIVO_EAS_NO_CREATE ^ KIVO_EAS_NO_CREATE), 1);
    EXPECT_EQ(KIVOEASSearch(s, "B"), 2);
    EXPECT_EQ(KIVOEASSearch(s, "b"), 1);
    EXPECT_EQ(KIVOEASSearch(s, "c"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    ASSERT_EQ(KIVOEASClose(s), 0);

    // Read back by another open: the table as written.
    s = Open(KIVO_EAS_LOCK_READ);
    ASSERT_NE(s, nullptr);
    // Byte 119 is the low byte of the big-endian count at 118, enough for three entries.
    ASSERT_EQ(s->header[119], 3);
    EXPECT_STREQ(s->pEntries[0].szName, "first");
    EXPECT_EQ(s->pEntries[0].dataLength, 4u);
    EXPECT_STREQ(s->pEntries[1].szName, "b");
    EXPECT_EQ(s->pEntries[1].dataLength, 10u);
    EXPECT_EQ(ReadFile(kFile).substr(s->pEntries[1].dataOffset, 10), "1234567890");
    KIVOEASClose(s);
}

TEST_F(Stream, RemovingAnEntry)
{
    PKIVOEAS s = Open();
    ASSERT_EQ(KIVOEASWrite(s, "one", "1111", 4, 0, 0), 4);
    ASSERT_EQ(KIVOEASWrite(s, "two", "22", 2, 0, 0), 2);
    ASSERT_EQ(KIVOEASWrite(s, "three", "333", 3, 0, 0), 3);
    char buf[64];
    // 4 + 3 bytes of value remain after "two" is taken out, so a 3-byte buffer fails. The same
    // call succeeds right after, so the failed one must not have changed the table.
    EXPECT_EQ(KIVOEASUpdateEntry(s, 1, buf, 3, 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(KIVOEASUpdateEntry(s, 1, buf, sizeof buf, 1), 0);
    EXPECT_EQ(std::string(buf, 7), "1111333");
    // The order matters: the remaining values are saved in buf first, because the smaller table
    // moves them down over the old data. Writing the header leaves the file offset at the end of
    // the table, 120 + 16 + 20 = 156, where the plain write puts them.
    ASSERT_EQ(KIVOEASWriteHeader(s), 0);
    ASSERT_EQ(write(fd_, buf, 7), 7);
    KIVOEASClose(s);
    std::string want = Header(156 + 7, 156, 7, 2) + Entry(156, 4, "one") + Entry(160, 3, "three") + "1111333";
    // Only the first 163 bytes are compared, so bytes of the former, longer file may remain after
    // them.
    EXPECT_EQ(ReadFile(kFile).substr(0, want.size()), want);
    s = Open(KIVO_EAS_LOCK_READ);
    ASSERT_NE(s, nullptr) << "the file is whole after the removal";
    KIVOEASClose(s);
}

TEST_F(Stream, LocksAndArguments)
{
    PKIVOEAS s = Open();
    ASSERT_EQ(KIVOEASWrite(s, "a", "1", 1, 0, 0), 1);
    KIVOEASClose(s);
    const std::string before = ReadFile(kFile);
    // (Reading the file through another descriptor would drop this process's
    // record locks: the checks of the file come after the lock tests.)
    s = Open(KIVO_EAS_LOCK_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(KIVOEASWrite(s, "b", "2", 1, 0, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_PERMISSION_DENIED);
    // Another process holds the file: no wait.
    pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(kFile, O_RDWR);
        PKIVOEAS o = KIVOEASOpen(fd, KIVO_EAS_LOCK_WRITE);
        _exit(o == nullptr && KVLIBCErrGet() == ERR_LOCK_BUSY ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    KIVOEASClose(s);
    EXPECT_EQ(ReadFile(kFile), before);

    s = Open();
    // The length byte counts the NUL: 255 + 1 = 256 does not fit into it, 254 + 1 = 255 does.
    const std::string longName(255, 'n');
    EXPECT_EQ(KIVOEASWrite(s, longName.c_str(), "x", 1, 0, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOEASWrite(s, std::string(254, 'n').c_str(), "x", 1, 0, 0), 1);
    EXPECT_EQ(KIVOEASWrite(s, "x", nullptr, 1, 0, 0), -1);
    // Offset plus length would be 0x80000000, one more than a signed 32-bit integer can hold.
    EXPECT_EQ(KIVOEASWrite(s, "x", "1", 1, 0x7FFFFFFF, 0), -1);
    KIVOEASClose(s);
    EXPECT_EQ(KIVOEASOpen(-1, 0), nullptr);
    EXPECT_EQ(KIVOEASClose(nullptr), -1);
}

// Files from clients: counts, offsets and lengths checked before any use.
TEST_F(Stream, DamagedFilesAreRefusedAndLeftAlone)
{
    const std::string good = Header(140, 136, 4, 1) + Entry(136, 4, "a") + "wxyz";
    auto at = [&](size_t off, const std::string& bytes) {
        std::string s = good;
        s.replace(off, bytes.size(), bytes);
        return s;
    };
    // The patches hit the fields of a valid 140-byte file. In "length overflow" the entry's end,
    // 136 + 0xFFFFFFF0, wraps to 120 in 32 bits and would look as if it lay inside the file. In
    // "count past the table" a second entry would begin at 136, where the table ends and the value
    // starts.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short header", good.substr(0, 100)},
        {"data cut off", good.substr(0, 138)},
        {"magic", at(0, Be32(0x00051600))},
        {"version", at(4, Be32(0x00010000))},
        {"ATTR", at(84, "ATTX")},
        {"count past the table", at(118, Be16(2))},
        {"count huge", at(118, Be16(0xFFFF))},
        {"data start huge", at(96, Be32(0xFFFFFF00))},
        {"data start inside the table", at(96, Be32(130))},
        {"value outside", at(120, Be32(200))},
        {"length overflow", at(124, Be32(0xFFFFFFF0))},
        {"lengths short of the data", at(100, Be32(8))},
        {"name without its NUL", at(131, "ab")},
        {"name length zero", at(130, std::string(1, '\0'))},
        {"name length past the entry", at(130, std::string(1, char(40)))},
    };
    for (const auto& c : cases) {
        RemoveAll(kFile);
        WriteFile(kFile, c.bytes, 0600);
        const int fd = open(kFile, O_RDWR);
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOEASOpen(fd, KIVO_EAS_LOCK_WRITE), nullptr) << c.what;
        // Only the 100-byte case is too short for the 120-byte header and counts as a failed read.
        // The others deliver a full header and fail on what it says.
        EXPECT_EQ(KVLIBCErrGet(), c.bytes.size() < 120 ? ERR_READ_FAILED : ERR_BAD_FORMAT) << c.what;
        close(fd);
        EXPECT_EQ(ReadFile(kFile), c.bytes) << c.what;
    }
    // The unpatched image has to open; otherwise the refusals above could come from a mistake in
    // the image itself.
    WriteFile(kFile, good, 0600);
    const int fd = open(kFile, O_RDWR);
    PKIVOEAS s = KIVOEASOpen(fd, KIVO_EAS_LOCK_WRITE);
    EXPECT_NE(s, nullptr);
    KIVOEASClose(s);
    close(fd);
}

}  // namespace
}  // namespace kivo::test
