/*
 * Wipes the password, then frees the strings of a mail settings record and nulls their pointers,
 * so a second call finds nothing to free. The record itself stays with the caller.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "kivo_notify.h"

extern "C" void KIVOMailSettingFree(PKIVOMAILSETTING pSetting)
{
    if (!pSetting)
        return;
    if (pSetting->szPass)
        explicit_bzero(pSetting->szPass, std::strlen(pSetting->szPass));
    for (char** p : {&pSetting->szServer, &pSetting->szUser, &pSetting->szPass,
                     &pSetting->szMail1, &pSetting->szMail2, &pSetting->szSubjectPrefix,
                     &pSetting->szTemplateDir}) {
        std::free(*p);
        *p = nullptr;
    }
}
