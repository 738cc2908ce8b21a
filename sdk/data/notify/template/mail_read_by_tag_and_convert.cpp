/*
 * Produces the finished subject and body of a mail for a tag. The work passes through one
 * temporary file: the tag's section is written to it, its placeholders are filled, and the result
 * is split into the caller's two buffers. Each step needs the one before it, and the first failure
 * returns -1.
 */
#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

extern "C" int KIVOMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject,
                                           int cbSubject, char *szBody, int cbBody,
                                           PKVLIBSZHASH *ppVars, const char *szTemplateDir)
{
    using namespace kivo::notify;
    PKVLIBSZHASH own = nullptr;
    // Without a caller's hash a private one stands in, since the conversion refuses an empty one.
    // A caller's hash is used directly and keeps the standard placeholders added to it.
    if (!ppVars || !*ppVars) {
        if (!(own = KVLIBCSzHashAlloc(512))) {
            NOTIFY_LOG_P(LOG_ERR, "Failed to alloc memory for hash.");
            return -1;
        }
        ppVars = &own;
    }
    // Only the private hash is released; own stays null when the caller's is in use. Capturing by
    // reference frees the pointer as it stands on exit.
    kivo::ScopeExit free{[&] { KVLIBCSzHashFree(own); }};
    TempFile tmp("/tmp/tempmail.");
    if (!tmp.ok())
        return -1;
    if (MailIReadTagToFile(szLang, szTag, tmp.path(), szTemplateDir) != 0) {
        KIVOMailSmtpErrorCallBack("Failed to found mail tag");
        NOTIFY_LOG_P(LOG_ERR, "Failed to read mail tag [%s].", szTag ? szTag : "");
        return -1;
    }
    if (MailIConvertFile(tmp.path(), ppVars) != 0) {
        KIVOMailSmtpErrorCallBack("Failed to convert mail content.");
        NOTIFY_LOG_P(LOG_ERR, "Failed to convert mail.");
        return -1;
    }
    if (MailISplitSubjectBody(tmp.path(), szSubject, cbSubject, szBody, cbBody) != 0) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get subject and content from temp file.");
        return -1;
    }
    return 0;
}
