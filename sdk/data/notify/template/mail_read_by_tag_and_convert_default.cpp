/*
 * Calls KIVOMailReadByTagAndConvert with a null template directory, leaving the choice of template
 * file to the path lookup further down.
 */
#include "kivo_notify.h"

extern "C" int KIVOMailReadByTagAndConvertDefault(const char *szLang, const char *szTag,
                                                  char *szSubject, int cbSubject, char *szBody,
                                                  int cbBody, PKVLIBSZHASH *ppVars)
{
    return KIVOMailReadByTagAndConvert(szLang, szTag, szSubject, cbSubject, szBody, cbBody,
                                       ppVars, nullptr);
}
