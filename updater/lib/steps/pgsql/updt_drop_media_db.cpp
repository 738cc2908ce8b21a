/*
 * Drops the media server's database as admin, then starts a reindex whatever dropdb returned.
 */
#include "steps/pgsql/pgsql_steps.h"

#include "kvlib_exec.h"

extern "C" int UPDTDropMediaDB(void)
{
    const int rc = KVLIBCExec("/bin/su", "-l", "admin", "-c", "/usr/kivo/pgsql/bin/dropdb mediaserver");
    kivo::updt::pgsql::ReindexMedia();
    return rc == 0 ? 0 : -1;
}
