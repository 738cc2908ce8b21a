// The push sender's steps shared by its files.
#pragma once

#include <string>
#include <vector>

#include "kvlib_szhash.h"

namespace kivo::notify {

inline constexpr int kPushResponse = 4096;

// Posts to one endpoint: 0 when it answered 200 with a body line, -1.
int PushserviceIRunCurl(const std::string& url, const std::vector<std::string>& data,
                        char* szResponse, int cbResponse);
int PushserviceIUpdateDkInfoIfNeeded();
int PushserviceIUpdateMsnAccountIfNeeded(const char* szCategory);
int PushserviceIUpdateSkypeAccountIfNeeded(const char* szCategory);
void PushserviceIWaitSendingInterval();

// The headers of the last request, in a file of its own in /tmp.
std::string& HeaderPath();

// The HTTP status in the first line of a header file, or -1.
int CurlStatusFromFile(const char* szPath);

// The build number of the firmware; false when it cannot be read.
bool BuildNumber(std::string& build);

}  // namespace kivo::notify

// The steps of the account updates: a parameter set or logged, the device's
// token, the post that marks its flag on success, and one IM account's update.
namespace kivo::notify::account {

bool Set(PKVLIBSZHASH* pp, const char* szKey, const char* szValue, const char* szFail);
bool Token(PKVLIBSZHASH* pp, bool withSerial);
// Posts the request, then marks the flag "yes" on the service's success.
int Post(const char* szScript, PKVLIBSZHASH params, const char* szFlag, char* szResponse,
         int cbResponse, const char* szWhat);
int UpdateAccount(const char* szKind, const char* szAccount, const char* szCategory,
                  char* szResponse, int cbResponse);

}  // namespace kivo::notify::account
