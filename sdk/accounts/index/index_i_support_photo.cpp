/*
 * Reads the "supportphoto" setting once and answers 1 for "yes".
 */
#include "internal.h"

namespace {

int gPhoto = -1;

}  // namespace

extern "C" int INDEXISupportPhoto(void)
{
    return kivo::index::ReadSupport(&gPhoto, "supportphoto");
}
