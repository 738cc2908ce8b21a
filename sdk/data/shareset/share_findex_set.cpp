/*
 * Creates or removes the file index database of one share. Creating starts from an empty database,
 * loads the schema into it through the sqlite3 tool, then asks for a rebuild and resumes indexing;
 * removing pauses indexing first and then deletes the database and queue files. The entry point
 * looks the share up, turns external volumes away and resolves the database path that both
 * branches use.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_ea.h"
#include "kivo_index.h"
#include "kivo_share_set.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

constexpr const char *kSchema = "/usr/kivo/etc.defaults/fileindex.sql";

bool ReadSchema(std::string &out)
{
    kivo::UniqueFile fp(std::fopen(kSchema, "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        out.append(buf, n);
    return true;
}

// Any earlier database is dropped first, so the schema is loaded into a new file. The rebuild is
// requested only once the tables have been set up.
int CreateIndex(const KIVOSHARE *pShare, const std::string &db)
{
    ::unlink(db.c_str());
    const size_t slash = db.rfind('/');
    // For "/volume1/x/index.db" this gives "/volume1/x", without a trailing slash.
    const std::string dir = db.substr(0, slash);
    struct stat st;
    // lstat does not follow links, so a symbolic link in the directory's place counts as no
    // directory and is replaced by a real one.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        KVLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr);
        if (KIVOEAMkdir(1, dir.c_str()) != 0)
            return -1;
    }
    std::string schema;
    if (!ReadSchema(schema))
        return -1;
    const char *argv[] = {"/usr/kivo/bin/sqlite3", db.c_str(), nullptr};
    kivo::ToolIo io;
    io.szStdin = schema.c_str();
    const int status = kivo::RunTool(argv, io);
    if (status < 0 || status == 255)
        return -1;
    ::chmod(db.c_str(), 0777);
    KIVOIndexFindexAdd(pShare->szPath, nullptr, KIVO_FINDEX_REBUILD);
    KIVOIndexFindexNotify(pShare->szName, KIVO_FINDEX_RESUME);
    return 0;
}

int RemoveIndex(const KIVOSHARE *pShare, const std::string &db)
{
    KIVOIndexFindexNotify(pShare->szName, KIVO_FINDEX_PAUSE);
    char queue[4096];
    if (KIVOShareFindexQueuePathGet(pShare->szName, queue, sizeof queue) < 0)
        return -1;
    // SQLite's rollback journal goes with its database: a stale one left behind could be replayed
    // into a database created later under the same name.
    for (const std::string &path : {db, db + "-journal", std::string(queue), std::string(queue) + ".tmp"})
        KVLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    return 0;
}

}  // namespace

extern "C" int KIVOShareFindexSet(int op, const char *szName)
{
    if (!szName) {
        KVLIBCErrInvalidArgument("((void *)0) != szName", __FILE_NAME__, __LINE__);
        return -1;
    }
    KIVOIndexSupportInit();
    if (!INDEXISupportFileIndex()) {
        KVLIBC_ERR_SET(ERR_FINDEX_UNSUPPORTED);
        return -1;
    }
    PKIVOSHARE pShare = nullptr;
    if (KIVOShareGet(szName, &pShare) != 0)
        return -1;
    // Frees the record on every return below, so CreateIndex and RemoveIndex only borrow it.
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> share(pShare);
    // External shares have no file index, which is no error: whatever the
    // lookups left in the error state would read as one.
    if (!pShare->szPath || std::strncmp(pShare->szPath, "/volumeUSB", 10) == 0 ||
        std::strncmp(pShare->szPath, "/volumeSATA", 11) == 0) {
        KVLIBCErrSetCode(0);
        return -1;
    }
    char db[4095];
    if (KIVOShareFindexDBPathGet(pShare->szName, db, sizeof db) < 0)
        return -1;
    // Any op other than SHARE_FINDEX_CREATE removes the index.
    return op == SHARE_FINDEX_CREATE ? CreateIndex(pShare, db) : RemoveIndex(pShare, db);
}
