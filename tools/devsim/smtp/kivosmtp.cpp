// The SMTP library the device loads at run time ("/lib/libkivosmtp.so"), for
// the simulated device: the same three entry points and request layout,
// speaking SMTP through libcurl. Each request is also recorded, one line in
// "/tmp/kivosmtp.record", so that tests see what they were handed; the
// password only as "set" or "none".
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <string>

#include "kivo_notify.h"
#include "sdk/data/notify/mail/smtp_request_free.h"

namespace {

// Puts a carriage return before each newline that lacks one, since SMTP lines end in CRLF:
// "a\nb\r\n" becomes "a\r\nb\r\n". Null gives an empty string.
std::string Crlf(const char* sz)
{
    std::string out;
    for (const char* p = sz ? sz : ""; *p; ++p) {
        // The first test keeps p[-1] from reading before the start of the text when it begins with
        // a newline.
        if (*p == '\n' && (p == sz || p[-1] != '\r'))
            out += '\r';
        out += *p;
    }
    return out;
}

// Joins the list with commas for the record line and the To header. Entries without an address are
// skipped, and a null list gives an empty string.
std::string Addresses(PKIVOSMTPADDR list)
{
    std::string out;
    for (; list; list = list->pNext)
        if (list->szAddress)
            out += (out.empty() ? "" : ",") + std::string(list->szAddress);
    return out;
}

void Record(const KIVOSMTP* req)
{
    // Appending keeps earlier requests, and "e" closes the file on exec. If it cannot be opened
    // the request goes unrecorded but is still sent.
    FILE* f = std::fopen("/tmp/kivosmtp.record", "ae");
    if (!f)
        return;
    const char* fromName = req->pFrom && req->pFrom->szName ? req->pFrom->szName : "";
    std::fprintf(f, "server=%s port=%d auth=%d user=%s pass=%s ssl=%d from=%s <%s> to=%s subject=%s\n",
                 req->szServer ? req->szServer : "", req->port, req->auth,
                 req->szUser ? req->szUser : "(none)",
                 req->szPass && *req->szPass ? "set" : "none", req->ssl, fromName,
                 req->pFrom && req->pFrom->szAddress ? req->pFrom->szAddress : "",
                 Addresses(req->pTo).c_str(), req->szSubject ? req->szSubject : "");
    std::fclose(f);
}

// The message and how much of it libcurl has taken so far; at never passes text.size().
struct Payload {
    std::string text;
    size_t at = 0;
};

// libcurl calls this repeatedly, each call continuing where the last one stopped. Once the text is
// used up it returns 0, which libcurl takes as the end of the message.
size_t ReadPayload(char* buf, size_t size, size_t n, void* user)
{
    auto* p = static_cast<Payload*>(user);
    const size_t cb = std::min(size * n, p->text.size() - p->at);
    std::memcpy(buf, p->text.data() + p->at, cb);
    p->at += cb;
    return cb;
}

}  // namespace

// Returns a strdup'd string the caller must free. Null data or a negative length gives null, while
// length 0 gives an empty string.
extern "C" char *SzBase64Encode(const char *pData, int length)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!pData || length < 0)
        return nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(pData);
    std::string out;
    for (int i = 0; i < length; i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indexes; missing bytes count as zero and
        // their places become '='. "Ma" gives 19, 22, 4 and one pad: "TWE=".
        const unsigned v = in[i] << 16 | (i + 1 < length ? in[i + 1] << 8 : 0) |
                           (i + 2 < length ? in[i + 2] : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < length ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < length ? kAlphabet[v & 63] : '=';
    }
    return strdup(out.c_str());
}

// Returns 0 once libcurl reports success, else -1 after passing a message to pfnError, which may
// be null. Server, sender and sender address are required; absent optional texts are sent as empty
// ones.
extern "C" int KIVOSMTPSendEmail(PKIVOSMTP pRequest, PFN_SMTP_ERROR pfnError)
{
    auto fail = [&](const char* szMessage) {
        if (pfnError)
            pfnError(szMessage);
        return -1;
    };
    if (!pRequest || !pRequest->szServer || !pRequest->pFrom || !pRequest->pFrom->szAddress)
        return fail("Bad request");
    // Recorded before any network work, so a request whose delivery fails still shows up.
    Record(pRequest);
    CURL* curl = curl_easy_init();
    if (!curl)
        return fail("curl_easy_init failed");
    const std::string url = std::string(pRequest->ssl ? "smtps://" : "smtp://") +
                            pRequest->szServer + ":" + std::to_string(pRequest->port);
    const std::string from = std::string("<") + pRequest->pFrom->szAddress + ">";
    curl_slist* rcpt = nullptr;
    for (PKIVOSMTPADDR to = pRequest->pTo; to; to = to->pNext)
        if (to->szAddress)
            rcpt = curl_slist_append(rcpt, (std::string("<") + to->szAddress + ">").c_str());
    char date[64] = {};
    const time_t now = time(nullptr);
    struct tm tm;
    strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", localtime_r(&now, &tm));
    Payload body;
    // Extra headers must end in a newline, so that the "\r\n" after them forms the blank line that
    // separates headers from body. Without extra headers that blank line directly follows
    // MIME-Version.
    body.text = "Date: " + std::string(date) + "\r\nFrom: \"" +
                (pRequest->pFrom->szName ? pRequest->pFrom->szName : "") + "\" " + from +
                "\r\nTo: " + Addresses(pRequest->pTo) + "\r\nSubject: " +
                (pRequest->szSubject ? pRequest->szSubject : "") + "\r\nMIME-Version: 1.0\r\n" +
                Crlf(pRequest->szExtraHeaders) + "\r\n" + Crlf(pRequest->szBody);
    if (body.text.size() < 2 || body.text.compare(body.text.size() - 2, 2, "\r\n") != 0)
        body.text += "\r\n";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, nor what READDATA points to, so rcpt and body must outlive
    // curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &body);
    // Upload mode makes libcurl send a message, fetched through ReadPayload.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl's timeouts from using signals, which would disturb the process that loaded
    // this library.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (pRequest->auth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, pRequest->szUser ? pRequest->szUser : "");
        curl_easy_setopt(curl, CURLOPT_PASSWORD, pRequest->szPass ? pRequest->szPass : "");
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    // curl_easy_strerror returns a static text, so it can be used after the handle is gone.
    return rc == CURLE_OK ? 0 : fail(curl_easy_strerror(rc));
}

extern "C" void KIVOSMTPFreeKIVOSMTP(PKIVOSMTP pRequest)
{
    if (pRequest)
        kivo::notify::FreeSmtpRequest(*pRequest);
}
