/*
 * Reads the package's VERSION file into a version record. All keys are read and checked as text
 * before the record is touched, so a missing or overlong value leaves the caller's record as it
 * was. A missing model identifier gives code 9, other failures in the file code 7.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace updt::checks;

namespace {

struct NumberKey {
    const char *key;
    std::size_t width;
    const char *failure;  // logged when the key is missing
};

}  // namespace

extern "C" int GetPatchVersion(const char *szDir, PUPDT_PATCH_VERSION pVer, int *pCode)
{
    if (!szDir || !pVer || !pCode) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szPath[512];
    const int n = snprintf(szPath, sizeof szPath, "%s/%s", szDir, SZF_UPDT_PATCH_VERSION);
    struct stat st;
    // A readable regular file with something in it; a cut path names another file.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof szPath || stat(szPath, &st) != 0 ||
        st.st_size == 0 || (st.st_mode & 0xF100) != 0x8100) {
        KIVO_LOG(LOG_ERR, "the file [%s]", szPath);
        *pCode = 7;
        return -1;
    }

    const auto unique = ReadKey(szPath, SZK_UPDT_UNIQUE, 32, Longer::Cut);
    if (!unique) {
        *pCode = 9;
        return -1;
    }
    // The order matters: the first four go to text in the order FillVersion expects, the last two
    // to sizes.
    const NumberKey keys[] = {
        {SZK_UPDT_MAJOR, 4, "Fail to read new major version"},
        {SZK_UPDT_MINOR, 4, "Fail to read new minor version"},
        {SZK_UPDT_BUILDPHASE, 16, "Fail to read new build phase"},
        {SZK_UPDT_BUILDNUMBER, 8, "Fail to read new build number"},
        {SZK_UPDT_EXTRACTSIZE, 127, "Fail to get patch size"},
        {SZK_UPDT_PKGEXTRACTSIZE, 127, "Fail to get package size"},
    };
    std::string text[4];
    long long sizes[2] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        // Overlong numbers are refused, not cut: a nine-digit build number fails here.
        const auto v = ReadKey(szPath, keys[i].key, keys[i].width);
        // A size that is not a positive number would pass every space check.
        const auto size = i >= 4 && v ? PositiveSizeOf(*v) : std::nullopt;
        if (!v || (i >= 4 && !size)) {
            KIVO_LOG(LOG_ERR, "%s", keys[i].failure);
            *pCode = 7;
            return -1;
        }
        if (i < 4)
            text[i] = *v;
        else
            sizes[i - 4] = *size;
    }

    // FillVersion copies the identifier without a terminator, so these zeros are what end the
    // string.
    std::memset(pVer, 0, sizeof *pVer);
    FillVersion(*pVer, *unique, text);
    pVer->extractsize = sizes[0];
    pVer->packageextractsize = sizes[1];
    // Version 0.99 gives firmware 99 and is refused; 1.0 gives 100 and passes. By now the record
    // is filled, so on this failure the caller must not use it.
    if (IsBadVersion(*pVer)) {
        KIVO_LOG(LOG_ERR, "bad buildnumber or version of patch in [%s]: %s, %s, %s", szPath,
                 text[3].c_str(), text[0].c_str(), text[1].c_str());
        *pCode = 7;
        return -1;
    }
    return 0;
}
