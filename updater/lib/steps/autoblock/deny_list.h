/* The two address lists of the auto-block machinery, in their old form
 * (8-byte records: a 32-bit value, an IPv4 address in network order) and
 * their current one (44 bytes: the same value, the address as text). */
#ifndef UPDT_DENY_LIST_H
#define UPDT_DENY_LIST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_DENY_OLD_RECORD_SIZE 8
#define UPDT_DENY_NEW_RECORD_SIZE 44
#define UPDT_DENY_ADDR_SIZE       40

/* The file's size with a new heap copy of it in *ppBuf (free it with
 * UPDTFreeDenyBuffer); 0 for a missing or empty file (*ppBuf NULL); -1. */
long UPDTReadDenyFile(const char *szPath, char **ppBuf);
void UPDTFreeDenyBuffer(char *pBuf);
/* Rewrites one list in the current form; a list already in it is left
 * alone. Reports nothing: failures are logged. */
void UPDTConvertDenyFileIPv6(const char *szPath);
/* The addresses of the host deny list (the FTP service's refused ones)
 * into the auto-block list; the host list loses them only when all were
 * added. 0 / -1. */
int AutoBlockConvertFTPBlockIP(void);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace kivo::updt {

/* True when the bytes are a list in the current form: whole 44-byte records
 * whose address fields are terminated addresses (or free, all zero). */
bool IsTextDenyList(std::string_view bytes);
/* The old records of `bytes` (a trailing part record dropped) in the
 * current form: the value copied as it lies, the address as text. */
std::string ConvertDenyRecords(std::string_view bytes);

}  // namespace kivo::updt
#endif
#endif
