/*
 * Finds the code page index for a kind from a settings key and, while a CodePageHold lives on the
 * calling thread, keeps each successful answer so that later calls skip the file. The cache is per
 * thread and per kind.
 */
#include "kivo_cxx/code_page_hold.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"

namespace {

// The parsed index depends on the kind, not only on the key read: one per kind.
constexpr int kCodePageKinds = 8;
struct Held {
    int depth = 0;
    bool have[kCodePageKinds] = {};
    int index[kCodePageKinds] = {};
};
thread_local Held held;

bool Holding(int kind) { return held.depth > 0 && kind >= 0 && kind < kCodePageKinds; }

}  // namespace

namespace kivo {

CodePageHold::CodePageHold() { ++held.depth; }

CodePageHold::~CodePageHold()
{
    // Holds nest: the last one to end clears the cache, so the next hold reads the settings
    // afresh.
    if (--held.depth == 0)
        held = Held{};
}

}  // namespace kivo

extern "C" int KVLIBCConfCodePageGet(int kind, int *pIndex)
{
    if (!pIndex) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (Holding(kind) && held.have[kind]) {
        *pIndex = held.index[kind];
        return 0;
    }
    const char* key = kind == KVLIBUNICODE_KIND_WINDOWS2 ? "codepage_mediaservice" : "codepage";
    char lang[8];
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, key, lang, sizeof lang, 0) <= 0)
        return -1;
    int index = KVLIBCUnicodeCodepageValueParse(kind, lang);
    if (index < 0)
        return -1;
    // Failures have returned above and are not kept, so the next call tries again.
    if (Holding(kind)) {
        held.have[kind] = true;
        held.index[kind] = index;
    }
    *pIndex = index;
    return 0;
}
