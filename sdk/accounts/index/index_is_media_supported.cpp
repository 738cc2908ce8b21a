/*
 * Tells whether one or more of four media switches is on, keeping the first answer for the whole
 * process.
 */
#include "internal.h"

namespace {

int gAnyMedia = -1;

}  // namespace

extern "C" int KIVOIndexIsMediaSupported(void)
{
    if (gAnyMedia < 0)
        gAnyMedia = INDEXISupportPhoto() || INDEXISupportMediaService() || INDEXISupportVideoDeck() ||
                            INDEXISupportPhotoPersonal()
                        ? 1
                        : 0;
    return gAnyMedia;
}
