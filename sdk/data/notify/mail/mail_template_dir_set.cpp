/*
 * Replaces the record's template directory with a heap copy; a null argument gives -1.
 */
#include "../internal.h"
#include "kivo_notify.h"

extern "C" int KIVOMailTemplateDirSet(PKIVOMAILSETTING pSetting, const char *szDir)
{
    return pSetting ? kivo::notify::ReplaceCopy(&pSetting->szTemplateDir, szDir) : -1;
}
