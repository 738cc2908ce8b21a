// The SMS settings and provider sections on any file content: a complete
// reading has every field, a failed one leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_notify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::Write(SZF_SMS_CONF, text);
    KIVOSMSSETTING s;
    if (KIVOSmsGet(&s) == 0) {
        if (!s.szProvider || !s.szUrlTemplate || !s.szSeparator || !s.szUser || !s.szPass ||
            !s.szPhone1 || !s.szPhone2 || s.intervalOn != (s.interval > 0))
            abort();
        KIVOSmsSettingFree(&s);
    }
    KIVOSmsProviderFree(KIVOSmsProviderGet("gw"));
    KIVOSmsIsEnabled();
    return 0;
}
