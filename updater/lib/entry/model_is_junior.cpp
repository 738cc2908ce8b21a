/*
 * Tells the junior board by the "unique" key of the default info file or, failing that, by a
 * hardware version line ending in "-j". A missing or too short key answers 0 before the hardware
 * version is read.
 */
#include <cstdio>
#include <cstring>

#include "entry.h"
#include "kivo_cxx/raii.h"
#include "kvlib_file.h"

extern "C" int KIVOModelIsJunior(void)
{
    char unique[100] = {};
    if (KVLIBCFileGetKeyValue(SZF_KIVO_INFO_DEFAULT, "unique", unique, sizeof unique, 0) <= 0)
        return 0;
    const size_t len = strlen(unique);
    // The suffix test below steps back seven characters from the end.
    if (len < 7)
        return 0;
    if (strncmp(unique, "sdkdebug", 8) == 0)
        return 1;
    if (strcmp(unique + len - 7, "_junior") == 0)
        return 1;

    const kivo::UniqueFile f(fopen(SZF_KIVO_HW_VERSION, "re"));
    if (!f)
        return 0;
    char line[100] = {};
    if (!fgets(line, sizeof line, f.get()))
        return 0;
    // The entry's last character is its line end.
    size_t n = strlen(line);
    if (n > 0)
        line[--n] = '\0';
    return n >= 2 && strcmp(line + n - 2, "-j") == 0 ? 1 : 0;
}
