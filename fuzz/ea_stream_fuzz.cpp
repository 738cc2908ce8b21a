// A stream file as a client may write it: opened only when every count,
// offset and length holds, and then a write on it leaves a sound stream.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_ea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* file = "/tmp/stream.fuzz";
    fuzz::Write(file, {reinterpret_cast<const char*>(data), size});
    const int fd = open(file, O_RDWR);
    fuzz::Need(fd >= 0, "open the stream file");
    PKIVOEAS s = KIVOEASOpen(fd, KIVO_EAS_LOCK_WRITE);
    if (s) {
        const int n = s->header[118] << 8 | s->header[119];
        if (n > 0 && KIVOEASWrite(s, s->pEntries[n - 1].szName, "fuzz", 4, 1, KIVO_EAS_REPLACE) != 4)
            abort();
        if (KIVOEASWrite(s, "added.by.fuzz", "v", 1, 0, 0) != 1)
            abort();
        KIVOEASClose(s);
        // What was written is a stream file again.
        PKIVOEAS again = KIVOEASOpen(fd, KIVO_EAS_LOCK_READ);
        if (!again)
            abort();
        KIVOEASClose(again);
    }
    close(fd);
    return 0;
}
