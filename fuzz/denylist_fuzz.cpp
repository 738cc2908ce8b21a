// The deny-list walk over any bytes, and an add on top: the add keeps every
// other live record, drops the rest and puts the new one last.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_autoblock.h"

namespace {

int live;
int Count(int, PKIVOAUTOBLOCKREC, char**)
{
    ++live;
    return AUTOBLOCK_REC_NEXT;
}

int Walk()
{
    KIVOAUTOBLOCKMMAP p = {};
    p.prot = PROT_READ;
    p.flags = MAP_SHARED;
    p.op = AUTOBLOCK_OP_CUSTOM;
    p.flockOp = LOCK_EX | LOCK_NB;
    p.openFlags = O_RDONLY;
    p.size = 1;
    p.now = ::time(nullptr);
    p.expire = 86400;
    p.szPath = SZF_AUTOBLOCK_DENY;
    p.pfnCustom = Count;
    live = 0;
    return AutoBlockIMmapProcess(&p, -1, nullptr) == 0 ? live : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        // Thousands of synced rewrites of the list and the event log: on memory
        // file systems. One day of
        // expiry; no SMS settings, so no notification is sent.
        fuzz::MountMemory("/etc");
        fuzz::MountMemory("/var/log");
        // Root's account, which the event of an add names.
        fuzz::Write("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        fuzz::Write("/etc/group", "root:x:0:\n");
        fuzz::Write("/etc/kivoinfo.conf", "autoblock_expriedday=\"1\"\n");
        return true;
    }();
    (void)once;
    fuzz::Write(SZF_AUTOBLOCK_DENY, {reinterpret_cast<const char*>(data), size});
    const int before = Walk();
    // The add (with its event and notification) on one input in eight keeps
    // the replay short.
    if (before < 0 || size % 8 != 0 || KIVOAutoBlockIPAdd("192.0.2.250") != 0)
        return 0;
    const int after = Walk();
    const std::string list = [] {
        std::string t;
        char buf[4096];
        const int fd = ::open(SZF_AUTOBLOCK_DENY, O_RDONLY);
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            t.append(buf, static_cast<size_t>(n));
        if (fd >= 0)
            ::close(fd);
        return t;
    }();
    if (after < 1 || after > before + 1 || list.size() != static_cast<size_t>(after) * 44 ||
        std::strcmp(list.c_str() + list.size() - 40, "192.0.2.250") != 0)
        abort();
    return 0;
}
