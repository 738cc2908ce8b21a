// The push service's answers: the status line of the header file and the
// interval member of a body, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_notify.h"
#include "sdk/data/notify/push/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::Write("/tmp/push_fuzz.headers", text);
    kivo::notify::CurlStatusFromFile("/tmp/push_fuzz.headers");
    char interval[4] = "x";
    GetSendingInterval(text.c_str(), interval, sizeof interval);
    if (interval[3] != '\0')
        abort();
    return 0;
}
