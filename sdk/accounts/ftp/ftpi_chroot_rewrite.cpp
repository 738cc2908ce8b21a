/*
 * Rewrites the chroot list in one pass, without the names in pRemove and with those in *ppAdd.
 * Lines that stay are copied to a FileRewrite, the names left in the add list follow, and
 * CommitFile finishes the change. Blank lines and comments are not carried over.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace {

bool WriteRest(kivo::FileRewrite& out, PKVLIBSZLIST pAdd)
{
    for (int i = 0; pAdd && i < pAdd->nItem; ++i) {
        const char* name = KVLIBCSzListGet(pAdd, i);
        if (name && *name && !out.Write(std::string(name) + "\n"))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int FTPIChrootRewrite(PKVLIBSZLIST pRemove, PKVLIBSZLIST *ppAdd)
{
    PKVLIBSZLIST pAdd = ppAdd ? *ppAdd : nullptr;
    kivo::FileRewrite out;
    kivo::UniqueFile in(fopen(kivo::accounts::ReadPath(SZF_FTP_CHROOT).c_str(), "re"));
    if (!in) {
        // Setting the error code may change errno, and KIVOFTPDeleteChrootUser prints it after
        // this returns.
        const int e = errno;
        if (e != ENOENT) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            errno = e;
            return -1;
        }
        // With no file and nothing to add the work is done, and no empty file is created.
        if (!pAdd || pAdd->nItem == 0)
            return 0;
        if (out.Begin(SZF_FTP_CHROOT, nullptr, 0644) != 0 || !WriteRest(out, pAdd))
            return -1;
        return kivo::accounts::CommitFile(out);
    }
    struct stat st;
    if (fstat(fileno(in.get()), &st) != 0) {
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    if (out.Begin(SZF_FTP_CHROOT, &st) != 0)
        return -1;
    bool bWriteFailed = false;
    const bool ok = kivo::ftp::ForEachLine(in.get(), [&](std::string& line) {
        if (!kivo::ftp::NamesUser(line) || (pRemove && KVLIBCSzListCaseFind(pRemove, line.c_str()) >= 0))
            return true;
        // A name already in the file is taken out of the caller's own add list, so WriteRest does
        // not write it twice: with "alice" in the file, adding alice and bob appends only bob.
        if (pAdd) {
            const int at = KVLIBCSzListCaseFind(pAdd, line.c_str());
            if (at >= 0)
                KVLIBCSzListRemove(pAdd, at);
        }
        bWriteFailed = !out.Write(line + "\n");
        return !bWriteFailed;
    });
    if (!ok) {
        // After a failed write the error code is left as it is; only a read failure sets one here.
        if (!bWriteFailed)
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (!WriteRest(out, pAdd))
        return -1;
    return kivo::accounts::CommitFile(out);
}
