// The rebuild line search of the file-index queue on any queue content: a
// rebuild is queued exactly when no line asks for one already, and nothing
// else in the queue changes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_index.h"
#include "kivo_share.h"

namespace {

void Setup()
{
    static bool done = false;
    if (done)
        return;
    fuzz::MakeDirs("/volume1/s");
    fuzz::Write("/etc/passwd", "admin:x:1024:100::/home/admin:/bin/sh\n");
    fuzz::Write("/etc/shadow", "admin:*:19000:0:99999:7:::\n", 0600);
    fuzz::Write("/etc/kivouser.conf", "#$_@UID__INDEX@_$1025$\n");
    fuzz::Write("/usr/kivo/etc/private/smbpasswd", "", 0600);
    fuzz::Write("/etc/kivoappprivilege.conf", "");
    fuzz::Write(SZF_SHARE_CONF, "[s]\n\tpath=/volume1/s\n\tfileindex=yes\n\tguest ok=no\n\twriteable=no\n");
    fuzz::Write("/etc.defaults/kivoinfo.conf", fuzz::Read("/etc.defaults/kivoinfo.conf") + "supportfileindex=\"yes\"\n");
    done = true;
}

// A line ending in "R:" in any case, its line end aside, already asks for a rebuild.
bool Pending(const std::string& queue)
{
    for (size_t at = 0; at < queue.size();) {
        size_t end = std::min(queue.find('\n', at), queue.size());
        const size_t next = end + 1;
        while (end > at && (queue[end - 1] == '\r' || queue[end - 1] == '\n'))
            --end;
        if (end - at >= 2 && (queue[end - 2] == 'R' || queue[end - 2] == 'r') && queue[end - 1] == ':')
            return true;
        at = next;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    const char* queue = "/volume1/@eaDir/s/KIVO@file_index_queue";
    const std::string in(reinterpret_cast<const char*>(data), size);
    fuzz::Write(queue, in);
    fuzz::Write("/volume1/@eaDir/s/KIVO@file_index_queue.tmp", "");
    KIVOIndexFindexAdd("/volume1/s", nullptr, KIVO_FINDEX_REBUILD);
    const std::string once = fuzz::Read(queue);
    if (once != (Pending(in) ? in : in + "R:\n"))
        abort();
    KIVOIndexFindexAdd("/volume1/s", nullptr, KIVO_FINDEX_REBUILD);
    if (fuzz::Read(queue) != once)
        abort();
    return 0;
}
