/*
 * Reads the "supportmediaservice" setting once and answers 1 for "yes".
 */
#include "internal.h"

namespace {

int gMedia = -1;

}  // namespace

extern "C" int INDEXISupportMediaService(void)
{
    return kivo::index::ReadSupport(&gMedia, "supportmediaservice");
}
