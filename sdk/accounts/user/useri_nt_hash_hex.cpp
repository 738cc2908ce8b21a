/*
 * Passes KIVOEncodingSmbMD4Hash to SmbHashHex, which writes the hex into szOut.
 */
#include "internal.h"
#include "kivo_user.h"
#include "kvlib_smb.h"

extern "C" int USERINTHashHex(const char *szPassword, char szOut[33])
{
    return kivo::user::SmbHashHex(KIVOEncodingSmbMD4Hash, szPassword, szOut);
}
