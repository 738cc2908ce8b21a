#include "kivo_cxx/raii.h"
#include "kivo_power.h"
#include "platform_bios.h"

extern "C" int KIVOBiosGetValue(int command)
{
    if (command == -1)
        return 0;
    kivo::UniqueFd fd(KIVOBiosOpen());
    if (!fd)
        return 0;
    PLATFORMBIOSCMD cmd = {command, 0};
    // The request's own result does not count: the value field does.
    PlatformBiosRequest(fd.get(), PLATFORM_BIOS_REQ_COMMAND, &cmd);
    return cmd.value;
}
