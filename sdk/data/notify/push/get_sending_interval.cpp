/*
 * Takes the text between the first colon of a response and the next '}', so {"interval":30} gives
 * "30". Without a colon it logs the response and leaves szOut untouched.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "../internal.h"
#include "kivo_notify.h"

using kivo::notify::CopyOut;

extern "C" void GetSendingInterval(const char *szResponse, char *szOut, int cbOut)
{
    const std::string response =
        szResponse ? std::string(szResponse, strnlen(szResponse, 4095)) : std::string();
    const size_t colon = response.find(':');
    if (response.empty() || colon == std::string::npos) {
        KIVO_LOG_FORM3(LOG_ERR, "%s(%s:%d): ", __func__, __FILE_NAME__, __LINE__,
                       "HTTP status parse error: %s\n", response.c_str());
        return;
    }
    const size_t close = response.find('}', colon + 1);
    const std::string value =
        response.substr(colon + 1, close == std::string::npos ? std::string::npos : close - colon - 1);
    // Keeps at most three characters and the terminator, however large the buffer: "12345" gives
    // "123".
    if (szOut && cbOut > 0)
        CopyOut(value.substr(0, 3), szOut, std::min(cbOut, 4));
}
