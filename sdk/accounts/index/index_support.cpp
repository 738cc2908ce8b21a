// The support switches of the defaults file, read once per process.
#include <strings.h>

#include "internal.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

// The cache holds -1 until the first call and 0 or 1 after it, so later edits of the file go
// unseen. A result of 0 or less, or a word other than "yes" in either case, counts as off.
int Read(int *cache, const char *key)
{
    if (*cache < 0) {
        char value[16] = {};
        *cache = KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, key, value, sizeof value, 0) > 0 &&
                         strcasecmp(value, "yes") == 0
                     ? 1
                     : 0;
    }
    return *cache;
}

int gPhoto = -1, gMedia = -1, gVideo = -1, gPersonal = -1, gFindex = -1, gAnyMedia = -1;

}  // namespace

extern "C" int INDEXISupportPhoto(void)
{
    return Read(&gPhoto, "supportphoto");
}
extern "C" int INDEXISupportMediaService(void)
{
    return Read(&gMedia, "supportmediaservice");
}
extern "C" int INDEXISupportVideoDeck(void)
{
    return Read(&gVideo, "supportvideodeck");
}
extern "C" int INDEXISupportPhotoPersonal(void)
{
    return Read(&gPersonal, "supportphotopersonal");
}
extern "C" int INDEXISupportFileIndex(void)
{
    return Read(&gFindex, "supportfileindex");
}

// Fills the caches ahead of use. The file index switch has its own call because it plays no part
// in the media answer.
extern "C" void KIVOIndexSupportInit(void)
{
    KIVOIndexIsMediaSupported();
    INDEXISupportFileIndex();
}

extern "C" int KIVOIndexIsMediaSupported(void)
{
    // The chain stops at the first switch that is on, so the ones after it may still be unread.
    if (gAnyMedia < 0)
        gAnyMedia = INDEXISupportPhoto() || INDEXISupportMediaService() || INDEXISupportVideoDeck() ||
                            INDEXISupportPhotoPersonal()
                        ? 1
                        : 0;
    return gAnyMedia;
}
