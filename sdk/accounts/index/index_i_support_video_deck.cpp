/*
 * Reads the "supportvideodeck" setting once and answers 1 for "yes".
 */
#include "internal.h"

namespace {

int gVideo = -1;

}  // namespace

extern "C" int INDEXISupportVideoDeck(void)
{
    return kivo::index::ReadSupport(&gVideo, "supportvideodeck");
}
