/*
 * Answers whether the device supports a service, from a yes/no key in the defaults file. Each
 * answer is kept in a static table after the first question; an unknown type gives 0.
 */
#include <strings.h>

#include "kivo_share.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

// Read once per process: -1 until the first question.
struct Support {
    int type;
    const char *key;
    int answer;
};
Support gSupport[] = {
    {KIVO_SHARE_SERVICE_WEB, "supportweb", -1},
    {KIVO_SHARE_SERVICE_PHOTO, "supportphoto", -1},
    {KIVO_SHARE_SERVICE_MEDIA, "supportmediaservice", -1},
    {KIVO_SHARE_SERVICE_NETBKP, "netbkp", -1},
    {KIVO_SHARE_SERVICE_SURVEILLANCE, "supportsurveillance", -1},
    {KIVO_SHARE_SERVICE_ITUNES, "supportitunes", -1},
};

}  // namespace

extern "C" int ShareServiceSupportGet(int type)
{
    for (Support &s : gSupport) {
        if (s.type != type)
            continue;
        // A missing key or a failed read is also stored as 0, so the file is not asked again and a
        // later change to it is not seen by this process.
        if (s.answer < 0) {
            char value[8] = {};
            s.answer = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, s.key, value, sizeof value, 0) > 0 &&
                               strcasecmp(value, "yes") == 0
                           ? 1
                           : 0;
        }
        return s.answer;
    }
    return 0;
}
