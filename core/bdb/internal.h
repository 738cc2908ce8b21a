#pragma once
#include <db_185.h>

#include <cstddef>
#include <cstdint>

#include "kvlib_bdb.h"
#include "kivo_cxx/scrambler.h"
#include "kvlib_crypt.h"

namespace kivo::core::bdb {

// Library calls whose failures are mapped from errno.
enum class Op { Open, Close, Get, Seq, Put, Del, Sync };

// The error code of a failed library call; close failures outside the table
// still report a lost write.
int ErrnoToCode(Op op, int err);
// Logs "errno=%d/%m, <call> failed." with the caller's place and records the mapped code.
void ReportFailure(Op op, int err, const char *szFile, int line);

// Fills a key or data descriptor; ERR_BAD_PARAMETERS for NULL or empty.
bool DbtSet(DBT *pDbt, const void *p, size_t cb);
// Copies a descriptor's bytes into a caller's buffer pair, descrambled when asked.
int DbtCopyout(const DBT *pDbt, void **ppData, size_t *pcbData, bool bDescramble);
// Runs the database scrambler from a descriptor into cbOut bytes (both directions).
int DbtEncode(const DBT *pDbt, void *pOut, size_t cbOut);
// The database table set, built on first use and kept for the process.
const kivo::FoldedScrambler *TableInit();

// Marked records begin with '#'.
inline bool IsMarked(const void *pKey, size_t cbKey)
{
    return cbKey > 0 && *static_cast<const char *>(pKey) == '#';
}

// Formats the per-file sync-time key into buf (256 bytes, cut to fit); its length with the NUL.
size_t FileSyncKey(const char *szFileName, char (&buf)[256]);

// The sync time a file holds while changed records may be on disk without
// the rest of their change.
constexpr int32_t kNoSyncTime = -1;

// Called before a record of key is stored or deleted: the first change since
// the pages were written out takes a valid sync time off the disk.
int BeforeChange(PKVLIBBDB pDb, const void *pKey, size_t cbKey);

// 4-byte time and int values in host byte order.
int SetInt32(PKVLIBBDB pDb, const char *szKey, size_t cbKey, int32_t value);
// 0 and *pValue, or -1 (ERR_READ_FAILED when the stored value is not 4 bytes).
int GetInt32(PKVLIBBDB pDb, const char *szKey, size_t cbKey, int32_t *pValue);

}  // namespace kivo::core::bdb
