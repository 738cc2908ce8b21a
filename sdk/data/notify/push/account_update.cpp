/*
 * Reports chat accounts to the push service and keeps a flag in the device settings that tells
 * whether the last report went through. UpdateAccount sets the flag to "no", builds the parameters
 * and calls Post, which sets "yes" only after the service confirms. A failed or interrupted update
 * therefore stays marked as open. The IfNeeded functions read that flag and send again only while
 * it is not "yes".
 */
#include <cstring>
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

namespace kivo::notify {
namespace account {

// Searched for as plain text in the response, so the spelling must match exactly, without a blank
// after the colon.
constexpr const char* kSuccess = "\"success\":true";

bool Set(PKVLIBSZHASH* pp, const char* szKey, const char* szValue, const char* szFail)
{
    if (KVLIBCSzHashSetValue(pp, szKey, szValue) < 0) {
        KIVO_LOG(LOG_ERR, "%s", szFail);
        return false;
    }
    return true;
}

// The token buffer holds 32 hexadecimal digits and the terminator. The serial is added as dk_sn
// only when withSerial is set.
bool Token(PKVLIBSZHASH* pp, bool withSerial)
{
    char serial[16] = {}, token[33] = {};
    if (KIVODktokenGetToken(serial, sizeof serial, token, sizeof token) != 0 ||
        KVLIBCSzHashSetValue(pp, "dk_token", token) < 0 ||
        (withSerial && KVLIBCSzHashSetValue(pp, "dk_sn", serial) < 0)) {
        KIVO_LOG(LOG_ERR, "Failed to get dk token.");
        return false;
    }
    return true;
}

// Posts the request, then marks the flag "yes" on the service's success.
int Post(const char* szScript, PKVLIBSZHASH params, const char* szFlag, char* szResponse,
         int cbResponse, const char* szWhat)
{
    if (KIVOSendKnsRequest(szScript, params, szResponse, cbResponse) < 0) {
        KIVO_LOG(LOG_ERR, "KIVOSendKnsRequest failed.");
        return -1;
    }
    if (!std::strstr(szResponse, kSuccess)) {
        KIVO_LOG(LOG_ERR, "Failed to update %s to KNS server, response: %s", szWhat, szResponse);
        return -1;
    }
    // If this write fails the result is -1 although the service accepted the update. The flag then
    // still says "no", and the next IfNeeded call posts again.
    if (WriteInfoKey(szFlag, "yes") < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed.");
        return -1;
    }
    return 0;
}

// A null szAccount means cancel. For "msn" the action is then "cancel_msn_account", and bot_name
// and account are left out; otherwise it is "update_msn_account" with both.
int UpdateAccount(const char* szKind, const char* szAccount, const char* szCategory,
                  char* szResponse, int cbResponse)
{
    const std::string flag = std::string("pushservice_") + szKind + "_account_updated";
    const std::string action =
        std::string(szAccount ? "update_" : "cancel_") + szKind + "_account";
    PKVLIBSZHASH params = KVLIBCSzHashAlloc(512);
    if (!params) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // By reference, since the calls below take the address of params and may change it.
    ScopeExit free{[&] { KVLIBCSzHashFree(params); }};
    // Must come before the request: if the process dies or the post fails, an old "yes" would hide
    // that the service has not got the new state.
    if (WriteInfoKey(flag.c_str(), "no") < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed.");
        return -1;
    }
    if (!Set(&params, "action", action.c_str(), "Cant set action") ||
        (szAccount && !Set(&params, "bot_name", "true", "Cant set bot_name")) ||
        !Set(&params, "event_category", szCategory, "Cant set event_category") ||
        (szAccount && !Set(&params, "account", szAccount, "Cant set account")) ||
        !Token(&params, false))
        return -1;
    return Post("im.php", params, flag.c_str(), szResponse, cbResponse,
                (std::string(szKind) + " account").c_str());
}

// Returns 0 without a request when the flag is "yes", and -1 when no account is stored. The
// account passed on is never null, so this path cannot cancel one.
int IfNeeded(const char* szKind, const char* szCategory)
{
    std::string done, account;
    const std::string flag = std::string("pushservice_") + szKind + "_account_updated";
    if (ReadSetting(kInfo, flag.c_str(), done, 16) > 0 && done == "yes")
        return 0;
    const std::string key = std::string("pushservice_") + szKind + "_account";
    if (ReadSetting(kInfo, key.c_str(), account) <= 0 || account.empty())
        return -1;
    char response[kPushResponse] = {};
    return UpdateAccount(szKind, account.c_str(), szCategory, response, sizeof response);
}

}  // namespace account

using namespace account;

// Follows the same flag rule for the device information, with the request left to
// KIVOPushserviceUpdateDkInfo.
int PushserviceIUpdateDkInfoIfNeeded()
{
    std::string done;
    if (ReadSetting(kInfo, "pushservice_dk_info_updated", done, 16) > 0 && done == "yes")
        return 0;
    char response[kPushResponse] = {};
    return KIVOPushserviceUpdateDkInfo(response, sizeof response);
}

int PushserviceIUpdateMsnAccountIfNeeded(const char* szCategory)
{
    return IfNeeded("msn", szCategory);
}

int PushserviceIUpdateSkypeAccountIfNeeded(const char* szCategory)
{
    return IfNeeded("skype", szCategory);
}

}  // namespace kivo::notify
