// The transports of any "afpd.conf": the answer follows the first line's
// second and third words, and the AFP lock is free again on every path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_afp_service.h"
#include "kvlib_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (in.find('\0') != std::string::npos)
        return 0;
    fuzz::Write(SZF_AFPD_CONF, in);
    const int r = KIVOAFPQueryNetwork();
    // The first line as the reader sees it: at most 255 bytes.
    std::string first = in.substr(0, in.find('\n'));
    if (first.size() > 255)
        first.resize(255);
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = first.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = first.find_first_of(" \t", at);
        words.push_back(first.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    int want = -1;
    if (words.size() > 2)
        want = (words[1] == "-tcp" ? KIVO_AFP_TCP : 0) | (words[2] == "-ddp" ? KIVO_AFP_DDP : 0);
    if (in.empty())
        want = -1;
    if (r != want)
        abort();
    if (KVLIBCFileLock(KVLIB_LOCK_APPLE | KVLIB_LOCK_EX, 0) != 0)
        abort();
    KVLIBCFileUnlock(KVLIB_LOCK_APPLE);
    return 0;
}
