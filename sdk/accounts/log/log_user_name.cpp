/*
 * Picks the user name for log entries: USERNAME if set, even when empty, else the account of the
 * effective UID, with root shown as SYSTEM. The result is one static buffer that the next call
 * overwrites.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kivo_log.h"
#include "kivo_user.h"

extern "C" const char *KIVOLogUserName(void)
{
    static char name[512];
    name[0] = '\0';
    if (const char *env = getenv("USERNAME")) {
        snprintf(name, sizeof name, "%s", env);
    } else {
        PKIVOUSER user = nullptr;
        if (KIVOUserGetByUID(geteuid(), &user) == 0 && user && user->szName)
            snprintf(name, sizeof name, "%s", user->szName);
        KIVOUserFree(user);
    }
    if (strcmp(name, "root") == 0)
        strcpy(name, "SYSTEM");
    return name;
}
