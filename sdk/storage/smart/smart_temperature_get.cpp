/*
 * Gives the disk temperature from the values page, or -1 without one.
 */
#include "internal.h"

extern "C" int SmartTemperatureGet(const SMART_VALUES *pValues)
{
    return kivo::storage::AttributeTemperature(pValues, SMART_ATTR_TEMPERATURE);
}
