/*
 * Produces the finished SMS text for a tag through one temporary file: the subject line is written
 * to it, placeholders and separators are applied, and the result is read into the caller's buffer.
 * The first failing step returns -1.
 */
#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

extern "C" int KIVOSmsReadByTagAndConvert(const char *szLang, const char *szTag,
                                          const char *szSep, char *szText, int cbText,
                                          PKVLIBSZHASH *ppVars, const char *szTemplateDir)
{
    using namespace kivo::notify;
    PKVLIBSZHASH own = nullptr;
    // The conversion needs a hash, so a private one is made when the caller has none. Otherwise
    // the standard placeholders end up in the caller's hash.
    if (!ppVars || !*ppVars) {
        if (!(own = KVLIBCSzHashAlloc(512))) {
            KIVO_LOG(LOG_ERR, "Failed to alloc memory for hash.");
            return -1;
        }
        ppVars = &own;
    }
    // Frees only the private hash, on every return from here on.
    kivo::ScopeExit free{[&] { KVLIBCSzHashFree(own); }};
    TempFile tmp("/tmp/tempSMS.");
    if (!tmp.ok())
        return -1;
    if (SmsIReadTagToFile(szLang, szTag, tmp.path(), szTemplateDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to read SMS message tag [%s].", szTag ? szTag : "");
        return -1;
    }
    // A null separator is not caught earlier; it makes this step fail.
    if (SmsIConvertFile(tmp.path(), ppVars, szSep) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to convert SMS message.");
        return -1;
    }
    if (SmsIReadFile(tmp.path(), szText, cbText) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get SMS message content from temp file.");
        return -1;
    }
    return 0;
}
