/*
 * Finds an attribute by id and reads back the decimal text that SmartAttribRawValueParse prints
 * for it, so a temperature id yields its first raw byte.
 */
#include <cstdlib>

#include "internal.h"

namespace kivo::storage {

int AttributeTemperature(const SMART_VALUES* pValues, int id)
{
    if (!pValues)
        return -1;
    for (const auto& attr : pValues->rgAttr) {
        if (attr.id == id) {
            char text[32];
            SmartAttribRawValueParse(text, &attr);
            return std::atoi(text);
        }
    }
    return -1;
}

}  // namespace kivo::storage
