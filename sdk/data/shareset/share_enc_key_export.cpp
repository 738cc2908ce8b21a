/*
 * Sends the wrapped key file of a share to standard output as a download: a header first, then the
 * bytes. The file is the one WrapExport leaves at the export path with mode 0600. It is deleted on
 * every way out once the name has passed the first check, so a second download needs a new export.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "share_enc_internal.h"

extern "C" int ShareEncKeyExport(const char *szShareName)
{
    if (!szShareName || !szShareName[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string path = std::string(SZF_SHARE_ENC_EXPORT) + szShareName;
    kivo::ScopeExit drop([&] { unlink(path.c_str()); });
    // Only the file the save made: root's own, private, not through a link.
    kivo::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // The tests run on the open descriptor, so what is checked is what is read. The mask 077 turns
    // away any right for group or others: 0600 passes, 0640 does not.
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 077) != 0) {
        KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        KIVO_LOG(LOG_DEBUG, "%s open failed.", path.c_str());
        return -1;
    }
    // The writes below bypass stdio, so text still in its buffer must go out first or it would
    // land behind the header.
    std::fflush(stdout);
    const std::string head = "Content-Type:application/octet-stream\nContent-Disposition:inline; filename=\"" +
                             std::string(szShareName) + ".key\"\n\n";
    if (!kivo::WriteAll(STDOUT_FILENO, head.data(), head.size())) {
        KIVO_LOG(LOG_ERR, "after write");
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    char block[64];
    for (;;) {
        const ssize_t n = read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        if (n == 0)
            break;
        if (!kivo::WriteAll(STDOUT_FILENO, block, static_cast<size_t>(n))) {
            KIVO_LOG(LOG_ERR, "after write");
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
    }
    return 0;
}
