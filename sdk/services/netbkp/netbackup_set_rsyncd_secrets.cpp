/*
 * Stores a user's password line in the rsync secrets file. Write creates the file if it is
 * missing, replaces the old user's line if there is one, and appends a new line otherwise. The
 * entry point builds the line, and after the write it sets the file's mode and owner whether or
 * not the write succeeded.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_netbkp.h"
#include "kvlib_file.h"

namespace {

constexpr gid_t kSecretsGid = 25;

// A new secrets file is made with its final mode, never readable by all
// before the chmod.
int CreateWith(const std::string &line)
{
    // O_EXCL makes the open fail if the file has appeared since the stat, so content written by
    // another process is not overwritten.
    kivo::UniqueFd fd(open(SZF_RSYNCD_SECRETS, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
    if (!fd) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, "NetBackupSetRsyncdSecrets", __LINE__,
                                "fopen(%s, \"w\") failed! error_code[%d]=[%m]", SZF_RSYNCD_SECRETS,
                                errno);
        return -1;
    }
    const std::string text = line + "\n";
    // A short write counts as a failure, and close is checked because some file systems report a
    // write error only then.
    if (write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fd.close() != 0) {
        KIVO_LOG_FORM3(LOG_ERR, "%s: %s(%d) - ", __FILE_NAME__, "NetBackupSetRsyncdSecrets",
                       __LINE__, "writing %s failed! error_code[%d]=[%m]", SZF_RSYNCD_SECRETS,
                       errno);
        return -1;
    }
    return 0;
}

int Write(const char *szOldName, const char *szNewName, const std::string &line)
{
    struct stat st;
    if (stat(SZF_RSYNCD_SECRETS, &st) != 0) {
        // Only a missing file leads to a new one; other stat errors, such as denied access, are
        // reported.
        if (errno == ENOENT)
            return CreateWith(line);
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, __FILE_NAME__, "NetBackupSetRsyncdSecrets", __LINE__,
                                "stat(%s) failed! error_code[%d]=[%m]", SZF_RSYNCD_SECRETS, errno);
        return -1;
    }
    if (szOldName) {
        // The colon makes the prefix match the whole name: "ann:" does not match "anna:".
        const std::string match = std::string(szOldName) + ":";
        const int set = KVLIBCFileSetLine(SZF_RSYNCD_SECRETS, match.c_str(), line.c_str(),
                                          KVLIBC_FILE_LINE_PREFIX);
        if (set < 0) {
            KIVO_LOG_FORM3(LOG_ERR, "%s %s(%d):", __FILE_NAME__, "NetBackupSetRsyncdSecrets", __LINE__,
                           "can not set %s's password", szNewName);
            return -1;
        }
        // Zero means that no line had the old name, so the new line is appended below. A null
        // szOldName goes straight to that step.
        if (set > 0)
            return 0;
    }
    if (KVLIBCFileAddLine(SZF_RSYNCD_SECRETS, nullptr, line.c_str(), KVLIBC_FILE_LINE_AFTER) <= 0) {
        KIVO_LOG_FORM3(LOG_ERR, "%s %s(%d):", __FILE_NAME__, "NetBackupSetRsyncdSecrets", __LINE__,
                       "can not add %s's password", szNewName);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int NetBackupSetRsyncdSecrets(const char *szOldName, const char *szNewName,
                                         const char *szSecret)
{
    if (!szNewName || !szSecret) {
        KIVO_LOG_FORM3(LOG_ERR, "%s %s(%d) : ", __FILE_NAME__, __func__, __LINE__, "bad argument");
        return -1;
    }
    // The new name and the secret are joined by a colon, the same form that the prefix search
    // relies on.
    const int ret = Write(szOldName, szNewName, std::string(szNewName) + ":" + szSecret);
    // Their results do not count: the write decides.
    chmod(SZF_RSYNCD_SECRETS, 0640);
    (void)!chown(SZF_RSYNCD_SECRETS, 0, kSecretsGid);
    return ret;
}
