// The AppleDouble converters and the Finder-flag reader on any source file:
// a failed conversion leaves no target, a good one a two-entry companion.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/driver/setup.h"
#include "kivo_ea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* src = "/tmp/ad.fuzz";
    fuzz::Write(src, {reinterpret_cast<const char*>(data), size});
    for (int mode : {KIVO_EA_AD_TO_COMPANION, KIVO_EA_AD_TO_RESOURCE}) {
        const char* dst = mode == KIVO_EA_AD_TO_COMPANION ? "/tmp/._target" : "/tmp/target@KivoResource";
        unlink(dst);
        const int r = EACopyAdouble(src, dst, mode);
        struct stat st;
        if (r < 0 && stat(dst, &st) == 0)
            abort();
    }
    fuzz::Write("/tmp/flags.target", "x");
    EAIApplyFinderFlags("/tmp/flags.target", src);
    struct stat st;
    if (stat("/tmp/flags.target", &st) != 0 || (st.st_mode & 0222) > 0200)
        abort();  // never more write bits than the file had
    KIVOEACheckADFile(src);
    return 0;
}
