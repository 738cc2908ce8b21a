// The push sender's steps shared by its files.
#pragma once

#include <string>
#include <vector>

namespace kivo::notify {

inline constexpr int kPushResponse = 4096;

// Posts to one endpoint: 0 when it answered 200 with a body line, -1.
int PushserviceIRunCurl(const std::string& url, const std::vector<std::string>& data,
                        char* szResponse, int cbResponse);
int PushserviceIUpdateDkInfoIfNeeded();
int PushserviceIUpdateMsnAccountIfNeeded(const char* szCategory);
int PushserviceIUpdateSkypeAccountIfNeeded(const char* szCategory);
void PushserviceIWaitSendingInterval();

// The HTTP status in the first line of a header file, or -1.
int CurlStatusFromFile(const char* szPath);

// The build number of the firmware; false when it cannot be read.
bool BuildNumber(std::string& build);

}  // namespace kivo::notify
