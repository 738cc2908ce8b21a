#include "kivo_smart.h"

// The attachment kind is not told apart yet: every disk is driven as ATA.
extern "C" int SmartDeviceTypeGet(const char *szDev)
{
    return SMART_DEV_ATA;
}
