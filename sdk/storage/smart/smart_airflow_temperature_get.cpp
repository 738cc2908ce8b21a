/*
 * Gives the airflow temperature from the values page, or -1 without one.
 */
#include "internal.h"

extern "C" int SmartAirflowTemperatureGet(const SMART_VALUES *pValues)
{
    return kivo::storage::AttributeTemperature(pValues, SMART_ATTR_AIRFLOW_TEMPERATURE);
}
