/*
 * Returns 1 when use_rsyncd_conf reads "yes" in any letter case, otherwise 0.
 */
#include <strings.h>

#include "kivo_netbkp.h"
#include "kvlib_file.h"

extern "C" int KIVONetBkpIUseRsyncdConf(void)
{
    char value[5] = {};
    return KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "use_rsyncd_conf", value, sizeof value, 0) >
               0 &&
           strcasecmp(value, "yes") == 0;
}
