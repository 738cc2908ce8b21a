/*
 * Stores the NTP settings both in ntp.conf, through KIVOTimeUpdateConf, and in the settings file.
 * KIVONtpSetEx works on its own checked copy of the caller's struct, lets Apply write it under the
 * lock, and restarts the NTP daemon if all went well. Apply stops at the first step that fails.
 * The result is 1 when done and negative otherwise, with -4 kept for a lock that could not be
 * taken.
 */
#include <cstdio>
#include <string>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

using namespace kivo::timecfg;

namespace {

// These lines serve as both search key and text: Apply first takes them out and later may put them
// back.
constexpr const char *kAccessLines[] = {
    "restrict default noquery notrust nomodify",
    "restrict -6 default noquery notrust nomodify",
    "restrict 127.0.0.1",
    "restrict -6 ::1",
};

// The NTP part of the settings; 1 done, or the failure value.
int Apply(const KIVONTP &ntp)
{
    char line[128];
    if (ntp.clientOn == 1) {
        snprintf(line, sizeof line, "server %s", ntp.szServer);
        if (KIVOTimeUpdateConf("server", line) != 0)
            return -1;
    } else if (KIVOTimeUpdateConf("server", "server 127.127.1.0") != 0) {
        return -3;
    }
    if (KVLIBCFileSetKeyValue(kInfo, "run_ntp_client", ntp.clientOn == 1 ? "yes" : "no",
                              "%s=\"%s\"\n") < 0)
        return -1;
    // The last one takes a further line holding the word, such as the line
    // of an earlier server.
    for (const char *key : kAccessLines)
        if (KIVOTimeUpdateConf(key, nullptr) != 0)
            return -1;
    if (KIVOTimeUpdateConf("restrict", nullptr) != 0)
        return -1;
    if (ntp.serverOn == 1) {
        if (KVLIBCFileSetKeyValue(kInfo, "run_ntp_server", "yes", "%s=\"%s\"\n") < 0)
            return -1;
    } else {
        if (KVLIBCFileSetKeyValue(kInfo, "run_ntp_server", "no", "%s=\"%s\"\n") < 0)
            return -1;
        // The access lines were taken out above and return only while the server is off.
        for (const char *l : kAccessLines)
            if (KIVOTimeUpdateConf(l, l) != 0)
                return -1;
        // The time server gets a restrict line of its own because ntpd applies the most specific
        // match; the default line with its flags would otherwise cover that server too.
        if (ntp.clientOn == 1) {
            snprintf(line, sizeof line, "restrict %s", ntp.szServer);
            if (KIVOTimeUpdateConf(line, line) != 0)
                return -1;
        }
    }
    if (KVLIBCFileSetKeyValue(kInfo, "ntpdate_server", ntp.szServer, "%s=\"%s\"\n") < 0 ||
        KVLIBCFileSetKeyValue(kInfo, "ntpdate_server_backup", ntp.szBackupServer,
                              "%s=\"%s\"\n") < 0)
        return -1;
    return 1;
}

// Reads no further than size, so the field need not be terminated. An empty name is allowed.
bool FieldPlain(const char *field, size_t size)
{
    const std::string s(field, strnlen(field, size));
    return s.empty() || PlainName(s.c_str());
}

}  // namespace

extern "C" int KIVONtpSetEx(PKIVONTP pNtp)
{
    // A null pointer leaves this zeroed struct in use: client and server off, both names empty.
    KIVONTP ntp = {};
    if (pNtp)
        ntp = *pNtp;
    // The caller may have filled a field to its last byte, while Apply needs terminated strings.
    ntp.szServer[sizeof ntp.szServer - 1] = '\0';
    ntp.szBackupServer[sizeof ntp.szBackupServer - 1] = '\0';
    // Server names become ntp.conf lines and settings values.
    if (!FieldPlain(ntp.szServer, sizeof ntp.szServer) ||
        !FieldPlain(ntp.szBackupServer, sizeof ntp.szBackupServer)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KVLIBCFileLock(kLockEx, kLockTimeoutSec) != 0)
        return -4;
    const int ret = Apply(ntp);
    KVLIBCFileUnlock(kLockBits);
    // The restart comes after the unlock, so the script doesn't run with the settings lock held.
    // Its result does not change the return value.
    if (ret == 1)
        KVLIBCExec(SZF_NTPD_SCRIPT, "restart", nullptr, nullptr, nullptr);
    return ret;
}
