/*
 * Sets the share database's sync time to 0 and, if that succeeds, flushes its cached changes to
 * disk.
 */
#include <db_185.h>

#include "internal.h"

namespace kivo::shareset {

void CacheChangeBegin(PKIVOSHAREDB pShareDb)
{
    if (KVLIBCBdbConfSyncTimeSet(pShareDb->pDb, 0) == 0)
        pShareDb->pDb->db->sync(pShareDb->pDb->db, 0);
}

}  // namespace kivo::shareset
