/*
 * Reads template files whole into caller buffers and splits a mail text around its first
 * "Subject:". MailISplitSubjectBody reads the file, has SplitSubjectBody cut the text in two and
 * copies both parts out; SmsIReadFile uses the same read but hands the text over unsplit. Both
 * return 0 on success and -1 on failure, with the reason logged.
 */
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

namespace kivo::notify {

bool SplitSubjectBody(std::string_view text, std::string& subject, std::string& body)
{
    const size_t at = text.find("Subject:");
    if (at == std::string_view::npos)
        return false;
    // The subject line must end in a newline: a text that stops right after "Subject: Hi" is
    // refused, with both outputs untouched.
    const size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos)
        return false;
    // 8 is the length of "Subject:", so a space after the colon stays: "Subject: Hi\n" gives "
    // Hi".
    subject.assign(text.substr(at + 8, eol - at - 8));
    size_t start = eol + 1;
    // strchr also matches the terminating NUL, so without the text[start] test a NUL byte would be
    // skipped like a blank.
    while (start < text.size() && text[start] && std::strchr("\n\r ", text[start]))
        ++start;
    // Only a category line above the subject line goes with it: a
    // "Category:" in a value or below must stay in the text.
    const size_t subjectLine = text.rfind('\n', at) == std::string_view::npos
                                   ? 0
                                   : text.rfind('\n', at) + 1;
    size_t mark = subjectLine;
    for (size_t pos = 0; pos < subjectLine;) {
        if (text.compare(pos, 9, "Category:") == 0) {
            mark = pos;
            break;
        }
        const size_t next = text.find('\n', pos);
        if (next == std::string_view::npos)
            break;
        pos = next + 1;
    }
    // No category line was found, so the body keeps everything ahead of "Subject:", even on the
    // same line. With "Category: x\nSubject: Hi\n\nText", subjectLine is 12 and mark stays 0, so
    // the body is just "Text".
    if (mark == subjectLine)
        mark = at;
    body.assign(text.substr(0, mark));
    body.append(text.substr(start));
    return true;
}

int MailISplitSubjectBody(const char* szFile, char* szSubject, int cbSubject, char* szBody,
                          int cbBody)
{
    if (!szFile || !szSubject || !szBody || cbSubject <= 0 || cbBody <= 0) {
        NOTIFY_LOG_P(LOG_ERR, "Bad parameter.");
        return -1;
    }
    std::string text;
    const WholeFile r = ReadWholeFile(szFile, text);
    // Cleared before the read result is looked at, so a failed read or split leaves both buffers
    // empty.
    std::memset(szSubject, 0, static_cast<size_t>(cbSubject));
    std::memset(szBody, 0, static_cast<size_t>(cbBody));
    switch (r.result) {
    case WholeFile::kOpen:
        NOTIFY_LOG_P(LOG_ERR, "Failed to open %s. (%s)", szFile, std::strerror(r.err));
        return -1;
    case WholeFile::kStat:
        NOTIFY_LOG_P(LOG_ERR, "Failed to stat file. (%s)", std::strerror(r.err));
        return -1;
    case WholeFile::kShort:
        KIVOMailSmtpErrorCallBack("Yee....Read mail failed. Size was not match.");
        NOTIFY_LOG_P(LOG_ERR, "read file failed. (%d) != (%lld)", static_cast<int>(r.got), r.size);
        return -1;
    case WholeFile::kOk:
        break;
    }
    std::string subject, body;
    if (!SplitSubjectBody(text, subject, body)) {
        NOTIFY_LOG_P(LOG_ERR, "Bad email format.\n%s", text.c_str());
        return -1;
    }
    CopyOut(subject, szSubject, cbSubject);
    CopyOut(body, szBody, cbBody);
    return 0;
}

int SmsIReadFile(const char* szFile, char* szText, int cbText)
{
    if (!szFile || !szText || cbText <= 0) {
        KIVO_LOG(LOG_ERR, "Bad parameter.");
        return -1;
    }
    std::string text;
    const WholeFile r = ReadWholeFile(szFile, text);
    switch (r.result) {
    case WholeFile::kOpen:
        KIVO_LOG(LOG_ERR, "Failed to open %s. (%s)", szFile, std::strerror(r.err));
        return -1;
    case WholeFile::kStat:
        KIVO_LOG(LOG_ERR, "Failed to stat file. (%s)", std::strerror(r.err));
        return -1;
    case WholeFile::kShort:
        KIVO_LOG(LOG_ERR, "read file failed. (%d) != (%lld)", static_cast<int>(r.got), r.size);
        return -1;
    case WholeFile::kOk:
        break;
    }
    // Cleared only after a good read: on failure szText keeps its old content, unlike the mail
    // buffers above.
    std::memset(szText, 0, static_cast<size_t>(cbText));
    CopyOut(text, szText, cbText);
    return 0;
}

}  // namespace kivo::notify
