/*
 * Posts form requests through the curl tool and judges them by the HTTP status. KIVOSendKnsRequest
 * turns a hash into "key=value" pairs and tries a first server, then a second one.
 * PushserviceIRunCurl runs curl with the headers going to a temporary file and keeps one line of
 * the body. HeaderPath() names that file only while a request is under way; the string is shared
 * by the process, so requests must run one after another.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

namespace kivo::notify {

std::string& HeaderPath()
{
    static std::string path;
    return path;
}

int PushserviceIRunCurl(const std::string& url, const std::vector<std::string>& data,
                        char* szResponse, int cbResponse)
{
    // The address is curl's first argument: one that reads as an option is refused.
    if (url.empty() || url[0] == '-' || !szResponse || cbResponse <= 0) {
        KIVO_LOG_FUNC(LOG_ERR, "Parameter error.");
        return -1;
    }
    // Each request gets a header file of its own, so an earlier answer's status cannot be taken
    // for this one's.
    TempFile headers("/tmp/pushservice_header.");
    if (!headers.ok())
        return -1;
    HeaderPath() = headers.path();
    std::vector<std::string> argv = {SZF_PUSH_CURL, url};
    // curl encodes only what follows the first "=" of a pair, so a value may hold "&", "+" or "=",
    // while the key goes out as written. The option also makes the request a POST.
    for (const std::string& pair : data) {
        argv.push_back("--data-urlencode");
        argv.push_back(pair);
    }
    // With the headers in a file, curl's output holds the body alone.
    argv.push_back("-D");
    argv.push_back(headers.path());
    CommandOutput curl;
    if (!curl.Start(argv)) {
        KIVO_LOG_FUNC(LOG_ERR, "Failed to pipe %s", SZF_PUSH_CURL);
        HeaderPath().clear();
        return -1;
    }
    std::string line;
    bool got = false;
    // ReadLine leaves the line end on, hence the two forms of a blank line. Only the first line
    // with content is kept; the rest of the answer is not used.
    while (curl.ReadLine(line))
        if (line != "\n" && line != "\r\n") {
            got = true;
            break;
        }
    curl.Finish();
    // The status is looked up after curl has finished and before the path is cleared, as the
    // lookup needs a complete header file.
    const int status = got ? get_curl_status() : -1;
    HeaderPath().clear();
    if (!got) {
        KIVO_LOG_FUNC(LOG_ERR, "fgets failed.");
        return -1;
    }
    // The line is copied before the status is judged, so after a -1 the caller's buffer can hold
    // the text of an error answer.
    CopyOut(line, szResponse, cbResponse);
    return status == 200 ? 0 : -1;
}

}  // namespace kivo::notify

// Takes the second word of the first header line as the status: "HTTP/1.1 200 OK" gives 200.
int kivo::notify::CurlStatusFromFile(const char* szPath)
{
    kivo::UniqueFile in(*szPath ? std::fopen(szPath, "re") : nullptr);
    if (!in) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char line[256] = {};
    if (!std::fgets(line, sizeof line, in.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // release() gives up ownership first, so the file is not closed a second time at scope exit.
    if (std::fclose(in.release()) != 0)
        return -1;
    // strtok_r writes NULs into its input, so it cuts a copy and the log below can show the whole
    // line.
    char copy[256];
    std::memcpy(copy, line, sizeof copy);
    char* save = nullptr;
    const char* seps = " \t\r\n";
    char* first = strtok_r(copy, seps, &save);
    char* second = first ? strtok_r(nullptr, seps, &save) : nullptr;
    char* end = nullptr;
    const long status = second ? std::strtol(second, &end, 10) : 0;
    // end equals second when the word has no leading digits. The test for a missing word comes
    // first because end is still null then.
    if (!second || end == second) {
        KIVO_LOG_FORM3(LOG_ERR, "%s(%s:%d): ", "get_curl_status", __FILE_NAME__, __LINE__,
                       "HTTP status parse error: %s\n", line);
        return -1;
    }
    return static_cast<int>(status);
}

extern "C" int KIVOSendKnsRequest(const char *szScript, PKVLIBSZHASH pParams, char *szResponse,
                                  int cbResponse)
{
    using namespace kivo::notify;
    if (!szScript) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string base1, base2;
    if (ReadSetting(kDefaults, SZK_PUSH_SERVER_1, base1) <= 0) {
        KIVO_LOG_FUNC(LOG_ERR, "Cant get pushservice_server_1 in %s", kDefaults);
        return -1;
    }
    if (ReadSetting(kDefaults, SZK_PUSH_SERVER_2, base2) <= 0) {
        KIVO_LOG_FUNC(LOG_ERR, "Cant get pushservice_server_2 in %s", kDefaults);
        return -1;
    }
    std::vector<std::string> data;
    // A null hash sends a request without form data, but a hash that yields no keys is an error.
    if (pParams) {
        std::vector<std::string> keys;
        if (!HashKeys(pParams, keys) || keys.empty()) {
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        for (const std::string& key : keys) {
            const char* value = KVLIBCSzHashGetValue(pParams, key.c_str());
            if (!value) {
                KVLIBC_ERR_SET(ERR_NOT_FOUND);
                return -1;
            }
            data.push_back(key + "=" + value);
        }
    }
    // The script name is appended directly, so the configured address must bring its own slash.
    // The second server is tried after every kind of failure, including an answer other than 200.
    if (PushserviceIRunCurl(base1 + szScript, data, szResponse, cbResponse) == 0)
        return 0;
    KIVO_LOG_FUNC(LOG_ERR, "Send KNS request to %s failed, try %s", base1.c_str(), base2.c_str());
    if (PushserviceIRunCurl(base2 + szScript, data, szResponse, cbResponse) == 0)
        return 0;
    KIVO_LOG_FUNC(LOG_ERR, "Send KNS request to %s failed", base2.c_str());
    return -1;
}
