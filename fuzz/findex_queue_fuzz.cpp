// The rebuild line search of the file-index queue on any queue content: a
// rebuild is queued once, and nothing else in the queue changes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_index.h"
#include "kivo_share.h"

namespace {

std::string Read(const char* path)
{
    std::string s;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

bool Setup()
{
    std::system("mkdir -p /usr/kivo/etc/private /volume1/s /volume1/@eaDir/s");
    kivo::ReplaceFileContents("/etc/passwd", "admin:x:1024:100::/home/admin:/bin/sh\n");
    kivo::ReplaceFileContents("/etc/shadow", "admin:*:19000:0:99999:7:::\n", 0600);
    kivo::ReplaceFileContents("/etc/kivouser.conf", "#$_@UID__INDEX@_$1025$\n");
    kivo::ReplaceFileContents("/usr/kivo/etc/private/smbpasswd", "", 0600);
    kivo::ReplaceFileContents("/etc/kivoappprivilege.conf", "");
    kivo::ReplaceFileContents(SZF_SHARE_CONF, "[s]\n\tpath=/volume1/s\n\tfileindex=yes\n\tguest ok=no\n\twriteable=no\n");
    std::string defaults = Read("/etc.defaults/kivoinfo.conf") + "supportfileindex=\"yes\"\n";
    return kivo::ReplaceFileContents("/etc.defaults/kivoinfo.conf", defaults) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        return 0;
    const char* queue = "/volume1/@eaDir/s/KIVO@file_index_queue";
    const std::string in(reinterpret_cast<const char*>(data), size);
    kivo::ReplaceFileContents(queue, in);
    kivo::ReplaceFileContents("/volume1/@eaDir/s/KIVO@file_index_queue.tmp", "");
    KIVOIndexFindexAdd("/volume1/s", nullptr, KIVO_FINDEX_REBUILD);
    const std::string once = Read(queue);
    if (once != in && once != in + "R:\n")
        abort();
    KIVOIndexFindexAdd("/volume1/s", nullptr, KIVO_FINDEX_REBUILD);
    if (Read(queue) != once && once != in)
        abort();
    return 0;
}
