#include <cstdio>
#include <sys/stat.h>

#include "kivo_user_set.h"
#include "kvlib_exec.h"

extern "C" void USERIRadiusReload(void)
{
    struct stat st;
    if (stat(SZF_VPN_RADIUS_SCRIPT, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A fixed command line: nothing in it comes from outside.
    KVLIBCSystem(SZF_VPN_RADIUS_SCRIPT " reload > /dev/null 2>&1");
}
