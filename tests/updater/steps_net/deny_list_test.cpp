// The two binary address lists move from 8-byte records (a value, an IPv4
// address in network order) to 44-byte ones (the value, the address as
// text). Lists are made here byte by byte; a value is four bytes copied as
// they lie, so lists of either byte order keep their values.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "step_fixture.h"
#include "steps/autoblock/deny_list.h"
#include "steps/config_steps.h"

using namespace kivo::test;

namespace {

const char* kDenyListDeny = "/etc/kivoIPs.deny";
const char* kLoginFail = "/tmp/login_fail.list";

struct Old {
    std::string value;  // four bytes
    const char* addr;
};

std::string OldList(const std::vector<Old>& records)
{
    std::string out;
    for (const Old& r : records) {
        in_addr a{};
        inet_pton(AF_INET, r.addr, &a);
        out += r.value;
        out.append(reinterpret_cast<const char*>(&a), 4);
    }
    return out;
}

std::string NewRecord(const std::string& value, const std::string& addr)
{
    std::string rec = value + addr;
    rec.resize(44, '\0');
    return rec;
}

// The length is given because the values hold zero bytes; without it the string would end at the
// first one.
const std::string kBig = std::string("\x00\x00\x01\x2c", 4);     // 300, big-endian
const std::string kLittle = std::string("\x2c\x01\x00\x00", 4);  // 300, little-endian
const std::string kTime = std::string("\x5f\x12\x34\x56", 4);

StepFile Deny(const std::string& bytes)
{
    return {kDenyListDeny, bytes};
}

}  // namespace

TEST(DenyLists, RecordsGetTheirAddressAsText)
{
    const std::string three = OldList({{kTime, "192.168.1.5"}, {kBig, "10.0.0.1"}, {kLittle, "255.255.255.255"}});
    const std::string threeNew =
        NewRecord(kTime, "192.168.1.5") + NewRecord(kBig, "10.0.0.1") + NewRecord(kLittle, "255.255.255.255");
    // Eleven old records are 88 bytes, which is also 2 times 44, so the length alone cannot tell
    // the old form from the new one.
    std::vector<Old> eleven(11, {kTime, "198.51.100.7"});
    std::string elevenNew;
    for (int i = 0; i < 11; ++i)
        elevenNew += NewRecord(kTime, "198.51.100.7");
    // Only whole records are converted: 12 bytes hold one of 8 and the other 4 are dropped, while
    // 5 bytes hold none and stay as they are. A missing list is logged, is not created and does
    // not fail the step.
    const StepCase cases[] = {
        {"three records become 132 bytes, both lists",
         {Deny(three), {kLoginFail, three}}, {Deny(threeNew), {kLoginFail, threeNew}}, 0,
         {"UpdateIPsdenyforIPv6, err = 0"}},
        {"12 bytes: one record, the rest dropped",
         {Deny(OldList({{kBig, "203.0.113.9"}}) + "\x01\x02\x03\x04"), {kLoginFail, std::nullopt}},
         {Deny(NewRecord(kBig, "203.0.113.9")), {kLoginFail, std::nullopt}}, 0,
         {"file does not exists [/tmp/login_fail.list]"}},
        // 88 bytes are also two 44-byte records: their bytes are no address text.
        {"eleven old records", {Deny(OldList(eleven))}, {Deny(elevenNew)}, 0},
        {"converted already, with a free record and an IPv6 address",
         {Deny(NewRecord(kTime, "2001:db8::1") + std::string(44, '\0') + NewRecord(kBig, "::ffff:192.0.2.1"))},
         {Deny(NewRecord(kTime, "2001:db8::1") + std::string(44, '\0') + NewRecord(kBig, "::ffff:192.0.2.1"))}, 0},
        {"empty list", {Deny("")}, {Deny("")}, 0, {}, {"mmap() failed"}},
        {"less than one record", {Deny("\x01\x02\x03\x04\x05")}, {Deny("\x01\x02\x03\x04\x05")}, 0},
    };
    for (const StepCase& c : cases)
        RunStepCaseTwice(UpdateIPsdenyforIPv6, c);
    // Readable by every service, written by root only.
    LayFiles({Deny(three)});
    // The list starts with a narrower mode, so the 0644 expected below must come from the
    // conversion and not from the old file.
    ASSERT_EQ(chmod(kDenyListDeny, 0600), 0);
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    ExpectFiles({{kDenyListDeny, threeNew, 0644}}, "mode");
    EXPECT_FALSE(FileExists(std::string(kDenyListDeny) + ".updater"));
}

TEST(DenyLists, APlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    const std::string list = OldList({{kTime, "192.0.2.44"}});
    WriteFile("/tmp/victim", "keep me\n");
    RemoveAll(std::string(kLoginFail) + ".updater");
    // The link lies where the conversion puts its temporary file. Opened through the link, the new
    // list would overwrite the target, so the target's text is checked as well as the list.
    ASSERT_EQ(symlink("/tmp/victim", (std::string(kLoginFail) + ".updater").c_str()), 0);
    RunStepCase(UpdateIPsdenyforIPv6, {"link", {Deny(""), {kLoginFail, list}},
                                       {{kLoginFail, NewRecord(kTime, "192.0.2.44")}, {"/tmp/victim", "keep me\n"}}, 0});
    EXPECT_FALSE(FileExists(std::string(kLoginFail) + ".updater"));
}

TEST(DenyLists, ReaderCopiesTheLockedFile)
{
    WriteFile(kDenyListDeny, "abcdefgh");
    // A pointer that is neither null nor usable shows that the reader sets it itself, also when
    // there is nothing to return.
    char* buf = reinterpret_cast<char*>(1);
    EXPECT_EQ(UPDTReadDenyFile(kDenyListDeny, &buf), 8);
    ASSERT_NE(buf, nullptr);
    // The size returned tells how much to read; the test does not count on a terminator. The
    // buffer goes back through UPDTFreeDenyBuffer, which also takes null.
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    UPDTFreeDenyBuffer(buf);
    RemoveAll(kDenyListDeny);
    // A missing list and an empty one both give 0; -1 is kept for null arguments and for a path
    // that cannot be read as a list.
    EXPECT_EQ(UPDTReadDenyFile(kDenyListDeny, &buf), 0);
    EXPECT_EQ(buf, nullptr);
    WriteFile(kDenyListDeny, "");
    EXPECT_EQ(UPDTReadDenyFile(kDenyListDeny, &buf), 0);
    EXPECT_EQ(UPDTReadDenyFile(nullptr, &buf), -1);
    EXPECT_EQ(UPDTReadDenyFile(kDenyListDeny, nullptr), -1);
    UPDTFreeDenyBuffer(nullptr);
    // A folder in the list's place cannot be mapped.
    RemoveAll(kDenyListDeny);
    MustRun(std::string("mkdir ") + kDenyListDeny);
    ClearSyslog();
    EXPECT_EQ(UPDTReadDenyFile(kDenyListDeny, &buf), -1);
    EXPECT_EQ(buf, nullptr);
    RemoveAll(kDenyListDeny);
}

TEST(DenyLists, ConversionWaitsForAServiceHoldingTheList)
{
    const std::string list = OldList({{kTime, "192.0.2.1"}, {kTime, "192.0.2.2"}});
    LayFiles({Deny(list), {kLoginFail, std::nullopt}});
    // The pipe tells the parent when the lock is held. Without it the conversion could start
    // before the child has the lock, and the test would measure nothing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = open(kDenyListDeny, O_RDONLY);
        // The lock belongs to the child's open file and is released when the child exits, after
        // its two seconds of sleep.
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        sleep(2);
        // _exit leaves without running the test program's exit handlers a second time in the
        // forked copy.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // The clock starts a little after the child took the lock, so one second is asked for out of
    // the two, which leaves room for a slow start.
    EXPECT_GE(waited, std::chrono::seconds(1));
    ExpectFiles({Deny(NewRecord(kTime, "192.0.2.1") + NewRecord(kTime, "192.0.2.2"))}, "after the lock");
}

TEST(DenyLists, KilledConversionLeavesTheOldOrTheNewList)
{
    // 60000 records grow from 480000 to 2640000 bytes, so the kill meets a conversion with real
    // work to do.
    std::vector<Old> many(60000, {kTime, "203.0.113.200"});
    std::string converted;
    for (size_t i = 0; i < many.size(); ++i)
        converted += NewRecord(kTime, "203.0.113.200");
    KillDuringStep(UpdateIPsdenyforIPv6, {"deny list", {Deny(OldList(many)), {kLoginFail, std::nullopt}},
                                          {Deny(converted)}});
}

TEST(DenyLists, FormCheck)
{
    using kivo::updt::IsTextDenyList;
    // A list is in the new form only when its length is a multiple of 44, it is not empty, and its
    // records hold a terminated address or are zero throughout. Hence 43 and 45 bytes fail, and so
    // do 40 letters with no room left for a terminator.
    const struct {
        std::string bytes;
        bool text;
    } cases[] = {
        {NewRecord(kTime, "192.0.2.1"), true},
        {NewRecord(kTime, "fe80::1"), true},
        {std::string(44, '\0'), true},
        {NewRecord(kTime, "192.0.2.1").substr(0, 43), false},
        {NewRecord(kTime, "192.0.2.1") + "x", false},
        {NewRecord(kTime, "not an address"), false},
        {kTime + std::string(40, 'a'), false},           // no terminator
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTextDenyList(c.bytes), c.text) << c.bytes.size();
    // Value and address are empty here, but an "x" follows the terminator at offset 5. Such a
    // record is not a free one, so the list is not taken for the new form.
    std::string free = std::string(4, '\0') + std::string("\0x", 2);
    free.resize(44, '\0');
    EXPECT_FALSE(IsTextDenyList(free));
}
