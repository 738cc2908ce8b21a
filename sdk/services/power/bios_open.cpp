/*
 * Opens the BIOS device; KIVOBiosGetValue closes the descriptor through UniqueFd.
 */
#include "kivo_power.h"
#include "platform_bios.h"

extern "C" int KIVOBiosOpen(void)
{
    return PlatformBiosOpen();
}
