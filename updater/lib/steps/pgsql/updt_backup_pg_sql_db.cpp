// Dumps of the application databases on the first data volume.
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace {

using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

constexpr const char* kDatabases[] = {"photo", "download", "surveillance", "roundcubemail"};

// The dumps hold the applications' data: a folder of root's alone, never
// one that a link put somewhere else.
bool PrepareDumpDir(const std::string& dir)
{
    // A folder created here belongs to the caller and starts out with no access for group or
    // others; one that exists already has to pass the checks below.
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    struct stat st;
    // errno is tested first because lstat may overwrite it. lstat does not follow a link, so a
    // link to a directory fails S_ISDIR and is refused.
    if (errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
        ::chmod(dir.c_str(), 0700) == 0)
        return true;
    UPDT_STEP_LOG(LOG_ERR, "failed to prepare [%s], errno=%m", dir.c_str());
    return false;
}

// Flushes a file or, with O_DIRECTORY, a folder's entries to disk. O_NOFOLLOW makes the open fail
// when the last part of the path is a link.
bool SyncPath(const std::string& path, int flags)
{
    kivo::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// One database into dir/<db>.sql; a dump that fails leaves the one there.
bool DumpDatabase(const std::string& dir, const char* szDb)
{
    // pg_dump writes to the .part name, so the finished .sql is not touched while the tool runs.
    const std::string part = dir + "/" + szDb + ".sql.part";
    const std::string done = dir + "/" + szDb + ".sql";
    ::unlink(part.c_str());
    const char* const argv[] = {"/usr/kivo/pgsql/bin/pg_dump", "-C", "-o", "-U", "admin", szDb, nullptr};
    kivo::ToolIo io;
    io.szOutFile = part.c_str();
    const int rc = kivo::RunTool(argv, io);
    // The order matters: the data is flushed before the rename, so after a crash the .sql name
    // does not stand for a half-written dump. Each condition runs only if the one before it held.
    if (rc == 0 && SyncPath(part, O_RDONLY) && ::rename(part.c_str(), done.c_str()) == 0)
        return true;
    UPDT_STEP_LOG(LOG_ERR, "failed to dump database [%s], ret=%d", szDb, rc);
    ::unlink(part.c_str());
    return false;
}

}  // namespace

// Expects a running database, which WithDatabase arranges around the call. Without any writable
// volume it returns 0 and skips the reindex as well.
extern "C" int UPDTBackupPgSqlDB(void)
{
    ListOwner list(KVLIBCSzListAlloc(1024));
    FS_PATH_FILTER filter = {"/volume", FS_PATH_RW};
    if (!list || KIVOFSPathEnum(&filter, list.addr()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to enumerate file system path, errno=%d \n", KVLIBCErrGet());
        return -1;
    }
    if (list.get()->nItem == 0)
        return 0;
    const char* szVolume = KVLIBCSzListGet(list.get(), 0);
    int result = 0;
    const std::string dir = std::string(szVolume) + "/.@pgsql_upgrade";
    if (PrepareDumpDir(dir)) {
        // One failed dump does not stop the others; it only turns the final result into -1.
        for (const char* szDb : kDatabases) {
            if (!DumpDatabase(dir, szDb))
                result = -1;
        }
        // Flushes the folder itself, so that the renames also survive a crash. Its result does not
        // change the outcome.
        SyncPath(dir, O_RDONLY | O_DIRECTORY);
    } else {
        result = -1;
    }
    kivo::updt::pgsql::ReindexMedia();
    return result;
}
