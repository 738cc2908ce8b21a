/*
 * Tells whether a prepared database move is pending, by the marker file's existence alone.
 */
#include "steps/pgsql/pgsql_steps.h"

#include <unistd.h>

extern "C" int IsPgSQLBackupExist(void)
{
    return ::access(kivo::updt::pgsql::kMoveMarker, F_OK) == 0 ? 1 : 0;
}
