/*
 * Maps the errno of a failed database call to an error code according to the kind of call, then
 * logs and records it. Open, close and sync have complete tables of their own, while the other
 * calls share two codes and differ in their fallback.
 */
#include <cerrno>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::core::bdb {

int ErrnoToCode(Op op, int err)
{
    switch (op) {
    case Op::Open:
        switch (err) {
        case ENOENT: return ERR_NO_SUCH_FILE;
        case EACCES: return ERR_PERMISSION_DENIED;
        case EINVAL: return ERR_DB_FORMAT;
        case ENOSPC: return ERR_NO_SPACE;
        default: return ERR_OPEN_FAILED;
        }
    case Op::Close:
    case Op::Sync:
        switch (err) {
        case EIO: return ERR_IO;
        case EINTR: return ERR_INTERRUPTED;
        case ENOSPC: return ERR_NO_SPACE;
        case EROFS: return ERR_READ_ONLY_FS;
        default: return ERR_WRITE_FAILED;  // close flushes: any failure may have lost writes
        }
    default:
        break;
    }
    // Only Get, Seq, Put and Del arrive here. ENOSPC becomes ERR_NO_SPACE for a put but ERR_DB_GET
    // for a get.
    if (err == EIO)
        return ERR_IO;
    if (err == EINTR)
        return ERR_INTERRUPTED;
    switch (op) {
    case Op::Put: return err == ENOSPC ? ERR_NO_SPACE : ERR_DB_PUT;
    case Op::Del: return err == ENOSPC ? ERR_NO_SPACE : ERR_DB_DELETE;
    default: return ERR_DB_GET;
    }
}

void ReportFailure(Op op, int err, const char *szFile, int line)
{
    // Indexed by the value of Op, so the order must match the enum: Op::Seq is 3 and picks
    // "db->seq".
    static const char *const calls[] = {"dbopen", "db->close", "db->get", "db->seq", "db->put", "db->del", "db->sync"};
    // %m prints the text of the current errno, so err is put back first.
    errno = err;
    KIVO_LOG_AT(op == Op::Open ? LOG_NOTICE : LOG_ERR, szFile, line, "errno=%d/%m, %s failed.", err,
                calls[static_cast<int>(op)]);
    KVLIBCErrSet(ErrnoToCode(op, err), szFile, line);
}

}  // namespace kivo::core::bdb
