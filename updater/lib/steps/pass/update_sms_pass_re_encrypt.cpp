// The SMS account password from the old scrambled form to the current one.
#include <cstring>

#include "internal.h"
#include "kvlib_file.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

using kivo::updt::pass::Secret;

namespace {
constexpr const char* kSmsConf = "/usr/kivo/etc/kivosms.conf";
}

extern "C" int UpdateSmsPassReEncrypt(void)
{
    // One byte more than the longest value read: the reader cuts what does
    // not fit, and a cut password must not be stored.
    Secret stored(4096);
    if (KVLIBCFileGetSectionValue(kSmsConf, "kivosms", "passwd", stored.data(), static_cast<int>(stored.size())) != 0 ||
        !stored.data()[0])
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    if (strlen(stored.data()) >= 4095) {
        UPDT_STEP_LOG(LOG_ERR, "passwd of [kivosms] in %s is too long", kSmsConf);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    Secret current(4095);
    const int changed = kivo::updt::pass::ReEncryptStored(stored.data(), current);
    if (changed < 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    if (changed && KVLIBCFileSetSectionValue(kSmsConf, "kivosms", "passwd", current.data(), "%s=\"%s\"\n") != 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
