/*
 * Replaces the template directory through ReplaceCopy; a null setting gives -1.
 */
#include "../internal.h"
#include "kivo_notify.h"

extern "C" int KIVOSmsTemplateDirSet(PKIVOSMSSETTING pSetting, const char *szDir)
{
    return pSetting ? kivo::notify::ReplaceCopy(&pSetting->szTemplateDir, szDir) : -1;
}
