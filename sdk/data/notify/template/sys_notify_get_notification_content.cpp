/*
 * Fetches the subject and body of one tagged section of a mails file. The section's lines are
 * walked in order: a line with "Subject: " fills the subject, and the lines after it are appended
 * to the body.
 */
#include <algorithm>
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

extern "C" int KIVOSysNotifyGetNotificationContent(const char *szMailsFile, const char *szTag,
                                                   char *szSubject, int cbSubject, char *szBody,
                                                   int cbBody)
{
    using namespace kivo::notify;
    if (!szMailsFile || !szTag) {
        NOTIFY_LOG_P(LOG_ERR, "bad parameter.");
        return -1;
    }
    std::string text;
    if (ReadWholeFile(szMailsFile, text).result != WholeFile::kOk)
        return -1;
    std::vector<std::string_view> lines;
    if (!SectionLines(text, szTag, lines))
        return -1;
    // The body grows from what the caller's buffer holds, within 4095 bytes.
    std::string body = szBody && cbBody > 0 ? std::string(szBody, strnlen(szBody, cbBody)) : "";
    // One byte is kept for the terminator: cbBody 100 allows 99 characters, 5000 allows 4095, and
    // 0 allows none.
    const size_t bodyMax = std::min<size_t>(4095, cbBody > 0 ? cbBody - 1 : 0);
    bool afterSubject = false;
    for (const std::string_view l : lines) {
        if (l.find("Subject: ") != std::string_view::npos) {
            std::string line(l);
            TrimTail(line.data());
            // The trim works through a raw pointer, so the string's length must be set again from
            // the first NUL.
            line.resize(std::strlen(line.c_str()));
            CopyOut(line.size() > 9 ? std::string_view(line).substr(9) : "", szSubject, cbSubject);
            afterSubject = true;
            continue;
        }
        // The size test also keeps the unsigned subtraction below from wrapping.
        if (afterSubject && body.size() < bodyMax)
            body.append(l.substr(0, bodyMax - body.size()));
    }
    CopyOut(body, szBody, cbBody);
    return 0;
}
