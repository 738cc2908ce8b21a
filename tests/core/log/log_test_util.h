// What the event-log tests share: the event texts of two languages, a clean
// start for every test, the header and records of a log file, and the
// export as lines.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/internal.h"
#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_log.h"

namespace kivo::test {

constexpr const char* kSysLog = "/var/log/kivosys.log";
constexpr const char* kManLog = "/var/log/kivoman1.log";
constexpr const char* kBackupLog = "/var/log/kivobackup.log";

// Events of the fixtures: level texts, a login with two arguments, one with
// four, an empty text, and a section holding no event asked for.
constexpr unsigned kLogin = 0x11100001;     // "User @1 logged in from @2"
constexpr unsigned kBackup = 0x11100002;    // "Backup @1 finished"
constexpr unsigned kCopy = 0x11100003;      // "Copy of @1 to @2 failed: @3 @4"
constexpr unsigned kEmpty = 0x11100004;     // empty text
constexpr unsigned kMissing = 0x11100099;   // section exists, key does not
constexpr unsigned kNoSection = 0x12200001; // no such section
constexpr unsigned kBlock = 0x12300001;     // "Blocked @1"

inline void WriteEventTexts()
{
    WriteFile("/usr/kivo/kivosdk/texts/enu/events",
              "[11000000]\n"
              "11000000=Other\n"
              "11000001=Info\n"
              "11000002=Warning\n"
              "11000003=Error\n"
              "[11100000]\n"
              "11100001=User @1 logged in from @2\n"
              "11100002=Backup @1 finished\n"
              "11100003=Copy of @1 to @2 failed: @3 @4\n"
              "11100004=\n"
              "[12300000]\n"
              "12300001=Blocked @1\n");
    WriteFile("/usr/kivo/kivosdk/texts/ger/events",
              "[11000000]\n"
              "11000001=Informationen\n"
              "11000002=Warnung\n"
              "11000003=Fehler\n"
              "[11100000]\n"
              "11100001=Benutzer @1 angemeldet von @2\n"
              "11100002=Sicherung @1 beendet\n");
}

inline void ClearError() { KVLIBCErrSet(0, nullptr, 0); }

// Every test starts without logs, configuration or cached texts, in UTC.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* p : {"/var/log/kivosys.log", "/var/log/kivoman1.log", "/var/log/kivoconn.log",
                              "/var/log/kivobackup.log", "/var/log/kivocopy.log",
                              "/var/log/kivonetbkp.log", "/var/log/kivosur.log",
                              "/etc/kivolog.conf", "/etc/kivosyslog.conf"})
            RemoveAll(p);
        RemoveAll("/usr/kivo/kivosdk/texts");
        RemoveAll("/tmp/logtest");
        WriteFile("/tmp/logtest/.keep", "");
        WriteEventTexts();
        kivo::core::log::DropEventCache();
        kivo::core::log::Limit() = KIVO_LOG_SIZE_DEFAULT;
        setenv("TZ", "UTC", 1);
        tzset();
        ClearError();
        ClearSyslog();
    }
};

struct Header {
    std::string magic;
    int32_t head = -1;
    int32_t tail = -1;
};

inline Header ReadHeader(const std::string& path)
{
    const std::string b = ReadFile(path);
    Header h;
    if (b.size() >= 16) {
        h.magic = b.substr(0, 4);
        h.head = static_cast<int32_t>(kivo::core::log::Load32(b.data() + 8));
        h.tail = static_cast<int32_t>(kivo::core::log::Load32(b.data() + 12));
    }
    return h;
}

inline uint16_t Total16(const std::string& bytes, size_t off)
{
    return off + 2 <= bytes.size() ? kivo::core::log::Load16(bytes.data() + off) : 0xFFFF;
}

// The source text every record of this program carries.
inline size_t SourceLen() { return strlen(program_invocation_short_name); }

// A first argument that makes the record exactly len bytes long with user
// szUser and no further arguments.
inline std::string ArgForLength(size_t len, const std::string& user, char fill)
{
    return std::string(len - 24 - SourceLen() - user.size(), fill);
}

// Raw bytes of a record as the writer lays it down.
inline std::string RecordBytes(const std::string& user, uint16_t level, uint32_t time,
                               uint32_t event, const std::vector<std::string>& args)
{
    std::string src = program_invocation_short_name;
    std::string texts = src + user;
    uint16_t lens[4] = {};
    for (size_t i = 0; i < args.size() && i < 4; ++i) {
        lens[i] = static_cast<uint16_t>(args[i].size());
        texts += args[i];
    }
    std::string r(24, '\0');
    using kivo::core::log::Store16;
    using kivo::core::log::Store32;
    Store16(r.data(), static_cast<uint16_t>(24 + texts.size()));
    Store16(r.data() + 2, level);
    Store32(r.data() + 4, time);
    Store16(r.data() + 8, static_cast<uint16_t>(src.size()));
    Store16(r.data() + 10, static_cast<uint16_t>(user.size()));
    Store32(r.data() + 12, event);
    for (int i = 0; i < 4; ++i)
        Store16(r.data() + 16 + 2 * i, lens[i]);
    return r + texts;
}

// A log file from its header fields and the bytes after the header.
inline void WriteLog(const std::string& path, int32_t head, int32_t tail, const std::string& area)
{
    std::string b(16, '\0');
    std::memcpy(b.data(), "KIVO", 4);
    kivo::core::log::Store32(b.data() + 8, static_cast<uint32_t>(head));
    kivo::core::log::Store32(b.data() + 12, static_cast<uint32_t>(tail));
    WriteFile(path, b + area, 0600);
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// The export of a log file as lines; *result gets the export's result.
inline std::vector<std::string> ExportLines(const std::string& path, const char* lang = "enu",
                                            int* result = nullptr)
{
    const std::string out = "/tmp/logtest/export.txt";
    WriteFile(out, "");
    const int r = KIVOLogFileExport(path.c_str(), out.c_str(), lang);
    if (result)
        *result = r;
    return SplitLines(ReadFile(out));
}

// The event-text column of an exported line.
inline std::string TextColumn(const std::string& line)
{
    const size_t at = line.rfind('\t');
    return at == std::string::npos ? "" : line.substr(at + 1);
}

}  // namespace kivo::test
