/*
 * Registers the device's model and build number with the push service. The flag in the info file
 * goes to "no" first and is marked "yes" by Post on success, so a failure at a step in between
 * leaves the device marked as not updated.
 */
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

using namespace kivo::notify::account;

extern "C" int KIVOPushserviceUpdateDkInfo(char *szResponse, int cbResponse)
{
    using namespace kivo::notify;
    PKVLIBSZHASH params = KVLIBCSzHashAlloc(512);
    if (!params) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    kivo::ScopeExit free{[&] { KVLIBCSzHashFree(params); }};
    // Must come before the steps below, or an early return could leave an old "yes" standing.
    if (WriteInfoKey("pushservice_dk_info_updated", "no") < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed.");
        return -1;
    }
    if (!Set(&params, "action", "dk_info", "Cant set action"))
        return -1;
    std::string model, build;
    if (ReadSetting(kInfo, "unique", model, 32) <= 0 || model.empty() ||
        !Set(&params, "model", model.c_str(), "Cant get model name")) {
        KIVO_LOG(LOG_ERR, "Cant get model name");
        return -1;
    }
    if (!BuildNumber(build) || !Set(&params, "dk_version", build.c_str(), "Cant get build version")) {
        KIVO_LOG(LOG_ERR, "Cant get build version");
        return -1;
    }
    // Unlike the event request, this one asks for the serial as well.
    if (!Token(&params, true))
        return -1;
    return Post("register.php", params, "pushservice_dk_info_updated", szResponse, cbResponse,
                "dk info");
}
