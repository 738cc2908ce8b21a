#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_unicode.h"

extern "C" int KVLIBCConfCodePageGet(int kind, int *pIndex)
{
    if (!pIndex) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char* key = kind == KVLIBUNICODE_KIND_WINDOWS2 ? "codepage_mediaservice" : "codepage";
    char lang[8];
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, key, lang, sizeof lang, 0) <= 0)
        return -1;
    int index = KVLIBCUnicodeCodepageValueParse(kind, lang);
    if (index < 0)
        return -1;
    *pIndex = index;
    return 0;
}
