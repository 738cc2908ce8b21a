// Here rather than with the FTP settings: the service control beneath the
// accounts library needs it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <string>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_ftp_service.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

// The port is the one setting a reload needs; 0 or missing means 22.
int SftpPort()
{
    char value[16] = {};
    // A missing key leaves the zeroed buffer empty, and the conversion below then falls back to
    // the default; only a negative result is an error.
    if (KVLIBCFileGetKeyValue("/etc/kivoinfo.conf", "sftpPort", value, sizeof value, 0) < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to get sftpPort of kivoinfo.conf.");
        return -1;
    }
    // Text that does not start with a number converts to 0, so "abc" and "-5" both end up as 22,
    // while "2222" gives 2222.
    const int port = atoi(value);
    return port > 0 ? port : 22;
}

// SIGHUP to every separate SFTP daemon process.
int HupSftpDaemons()
{
    glob_t g;
    const int rc = glob("/proc/[0-9]*/cmdline", 0, nullptr, &g);
    if (rc != 0) {
        if (rc == GLOB_NOMATCH)
            return 0;
        KIVO_LOG(LOG_ERR, "Failed to glob. err=%d", rc);
        return -1;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        const char *path = g.gl_pathv[i];
        kivo::UniqueFile f(fopen(path, "re"));
        // A process can end between the listing and this open, so a failure skips that entry and
        // not the rest.
        if (!f) {
            KIVO_LOG(LOG_ERR, "Failed to fopen [%s]. err=%m", path);
            continue;
        }
        // At most 1023 bytes are read, so the last one stays zero and the string functions stop
        // inside the buffer. /proc separates arguments by zero bytes, so both tests below see just
        // the first string.
        char cmd[1024] = {};
        fread(cmd, 1, sizeof cmd - 1, f.get());
        if (strncmp(cmd, "sftpd:", 6) != 0 || !strstr(cmd, "internal-sftp"))
            continue;
        // Steps over the six characters of "/proc/" and stops at the next slash:
        // "/proc/812/cmdline" gives 812.
        const long pid = strtol(path + strlen("/proc/"), nullptr, 10);
        if (pid > 0)
            kill(static_cast<pid_t>(pid), SIGHUP);
    }
    globfree(&g);
    // Also reached when no process matched: a reload with no separate daemon running is not an
    // error.
    return 0;
}

}  // namespace

// A reload depends on the port: at 22 it goes through the sshd helper, at another port SIGHUP goes
// straight to the separate daemons. Start, stop and restart are handed to the service script by
// name, whatever the port. 0 on success, -1 on failure or for an unknown action.
extern "C" int KIVOFTPSftpServiceAction(int action)
{
    switch (action) {
    case KIVO_SFTP_RELOAD: {
        const int port = SftpPort();
        if (port < 0)
            return -1;
        // The signals replace the helper call here, so the helper is not run for another port.
        if (port != 22)
            return HupSftpDaemons();
        if (KVLIBCExec(SZF_SSHD_UTILS, "--hup", "sftpd", nullptr, nullptr) < 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "Failed hup SFTP.");
            return -1;
        }
        return 0;
    }
    case KIVO_SFTP_START:
    case KIVO_SFTP_STOP:
    case KIVO_SFTP_RESTART: {
        const char *word = action == KIVO_SFTP_START ? "start"
                           : action == KIVO_SFTP_STOP ? "stop"
                                                      : "restart";
        if (KVLIBCExec(SZF_SFTPD_SCRIPT, word, nullptr, nullptr, nullptr) < 0) {
            if (action == KIVO_SFTP_RESTART)
                KIVO_LOG_ERR_STATE(LOG_ERR, "Failed restart SFTP.");
            else
                KIVO_LOG_ERR_STATE(LOG_ERR, "Failed %s SFTP.", word);
            return -1;
        }
        return 0;
    }
    default:
        KIVO_LOG(LOG_ERR, "Unknown action: %d", action);
        return -1;
    }
}
