/*
 * Reads the "supportfileindex" setting once and answers 1 for "yes".
 */
#include "internal.h"

namespace {

int gFindex = -1;

}  // namespace

extern "C" int INDEXISupportFileIndex(void)
{
    return kivo::index::ReadSupport(&gFindex, "supportfileindex");
}
