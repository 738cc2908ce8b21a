// The log reader and writer on any file: the export and the cut of arbitrary
// bytes, and the writer appending to them. Neither may write past the ring
// (or past the file's own end by more than one record), and what a cut leaves
// reads back whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/internal.h"
#include "fuzz/driver/setup.h"
#include "kvlib_log.h"

namespace {

const char* kLog = "/var/log/fuzz.log";
const char* kOut = "/tmp/fuzz.export";

bool HeaderWithin(const std::string& b)
{
    if (b.size() < 16 || std::memcmp(b.data(), "KIVO", 4) != 0)
        return false;
    const auto head = static_cast<int32_t>(kivo::core::log::Load32(b.data() + 8));
    const auto tail = static_cast<int32_t>(kivo::core::log::Load32(b.data() + 12));
    return kivo::core::log::RingInFile(head, tail, static_cast<int64_t>(b.size()));
}

}  // namespace

// Input: 2 bytes for the limit, 1 for the record's length, 2 for the cut's
// size, then the log file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        fuzz::Write("/usr/kivo/kivosdk/texts/enu/events",
                    "[11000000]\n11000001=Info\n[11100000]\n11100002=Backup @1 finished\n");
        return true;
    }();
    (void)once;
    if (size < 5)
        return 0;
    const int limit = 64 + (data[0] | data[1] << 8) % 8192;
    const size_t argLen = data[2];
    const int cbMax = (data[3] | data[4] << 8) % 9000;
    const std::string file(reinterpret_cast<const char*>(data) + 5, size - 5);

    // The export of whatever is there.
    fuzz::Write(kLog, file, 0600);
    KIVOLogFileExport(kLog, kOut, "enu");
    kivo::core::log::DropEventCache();

    // The writer on the same bytes.
    fuzz::Write(kLog, file, 0600);
    kivo::core::log::Limit() = limit;
    const std::string arg(argLen, 'a');
    void* rec = nullptr;
    const int len = KIVOLogRecordBuild(&rec, "fuzz", 1, 0x11100002, arg.c_str(), "", "", "");
    free(rec);
    if (KIVOLogRecordAppend(kLog, "fuzz", 1, 0x11100002, arg.c_str(), "", "", "") == 0) {
        const std::string after = fuzz::Read(kLog);
        const size_t bound = std::max(static_cast<size_t>(limit), std::max<size_t>(file.size(), 16) + len);
        if (after.size() > bound || !HeaderWithin(after))
            abort();
    }

    // The cut of the same bytes: a clean file that reads back to its tail.
    fuzz::Write(kLog, file, 0600);
    if (KIVOLogFileCut(kLog, cbMax) == 0 && static_cast<int>(file.size()) > cbMax) {
        const std::string cut = fuzz::Read(kLog);
        if (!HeaderWithin(cut) || cut.size() > std::max<size_t>(file.size(), 16) ||
            kivo::core::log::Load32(cut.data() + 8) != 16 ||
            kivo::core::log::Load32(cut.data() + 12) != cut.size())
            abort();
        if (KIVOLogFileExport(kLog, kOut, "enu") != 0 || fuzz::Read(kLog) != cut)
            abort();
        kivo::core::log::DropEventCache();
    }
    return 0;
}
