// Whether this model supports domains at all.
#include "steps/migrate/migrate_steps.h"

#include <strings.h>

#include "kvlib_file.h"
#include "kvlib_settings.h"

extern "C" int IsSupportDomain(void)
{
    char szValue[16] = {};
    // A lookup that returns zero or less counts as no support, as does a value other than "yes" in
    // upper or lower case.
    return KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "supportdomain", szValue, sizeof(szValue), 0) > 0 &&
                   strcasecmp(szValue, "yes") == 0
               ? 1
               : 0;
}
