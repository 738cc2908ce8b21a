/*
 * Reads the "supportphotopersonal" setting once and answers 1 for "yes".
 */
#include "internal.h"

namespace {

int gPersonal = -1;

}  // namespace

extern "C" int INDEXISupportPhotoPersonal(void)
{
    return kivo::index::ReadSupport(&gPersonal, "supportphotopersonal");
}
