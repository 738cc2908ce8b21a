/*
 * Builds the file that lists the domain's groups (bGroup 1) or users (bGroup 0), normally in a
 * forked child so that the caller returns at once. The fetch asks controllers through net, first
 * those smb.conf names and then those in the KDC or PDC file, and falls back to wbinfo. Each way
 * fills the same temporary file, which replaces the list only at the end. The pid file marks a
 * running fetch; a second request then returns 0 without starting another.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"

namespace {

// Steps of a fetch after the fork; 0 or -1. The pid file goes on every way out.
int Fetch(int bGroup, bool bAds)
{
    const char *szPidFile = kivo::domain::ListPidFile(bGroup);
    KVLIBCCreatePidFile(szPidFile);
    // KIVOWinIGetDomainUGByNet builds the same name from the same pid, so it must run in this
    // process. The file sits beside the list, which keeps the rename below within one file system.
    const std::string tmpFile = kivo::domain::ListTempFile(bGroup);
    char szServers[128] = "";
    if (KVLIBCFileGetKeyValue(SZF_SMB_CONF, "password server", szServers, sizeof szServers, 0) < 0)
        szServers[0] = '\0';

    bool bDone = false;
    if (bAds) {
        // An empty list goes to net as well, since in ADS mode net can find a controller by
        // itself. The KDC file is used only when no server is configured.
        if (KIVOWinIGetDomainUGByNet(bGroup, szServers) == 0)
            bDone = true;
        else
            KIVO_LOG(LOG_ERR, "query domain user/group fail using specify ip=%s", szServers);
        char szKdc[128];
        if (!bDone && !szServers[0] && KIVOWinIGetKDCIP(szKdc, sizeof szKdc) == 1) {
            if (KIVOWinIGetDomainUGByNet(bGroup, szKdc) == 0)
                bDone = true;
            else
                KIVO_LOG(LOG_ERR, "query domain user/group fail using kdc ip=%s", szKdc);
        }
    } else {
        // Outside ADS a fetch needs a named server, so an empty list is skipped. Items with '*'
        // are not tried as servers, hence the PDC file also for a list such as "dc1,*".
        if (szServers[0]) {
            if (KIVOWinIGetDomainUGByNet(bGroup, szServers) == 0)
                bDone = true;
            else
                KIVO_LOG(LOG_ERR, "query domain user/group fail using specify ip=%s", szServers);
        }
        char szPdc[16];
        if (!bDone && (!szServers[0] || std::strchr(szServers, '*')) && KIVOWinIGetPDCIP(szPdc) == 1) {
            if (KIVOWinIGetDomainUGByNet(bGroup, szPdc) == 0)
                bDone = true;
            else
                KIVO_LOG(LOG_ERR, "query domain user/group fail using pdc ip=%s", szPdc);
        }
    }
    if (!bDone) {
        KIVO_LOG(LOG_ERR, "get domain ug with method %d", 2);
        char szWorkgroup[128];
        std::string domainArg;
        if (KIVOWinWorkgroupGet(szWorkgroup, sizeof szWorkgroup) == 0 && szWorkgroup[0])
            domainArg = std::string("--domain=") + szWorkgroup;
        else
            KIVO_LOG(LOG_ERR, "get workgroup name failed");
        const char *szWhat = bGroup ? "-g" : "-u";
        const char *withDomain[] = {SZF_SMB_WBINFO, domainArg.c_str(), szWhat, nullptr};
        const char *alone[] = {SZF_SMB_WBINFO, szWhat, nullptr};
        // When this last way fails too, the previous list file stays as it was.
        if (KIVOWinIRunListCmd(domainArg.empty() ? alone : withDomain, nullptr, tmpFile.c_str(), 1) != 0) {
            KIVO_LOG(LOG_ERR, "query domain user/group fail using method=%d", 2);
            unlink(szPidFile);
            return -1;
        }
    }
    // The fetched list takes the old one's place in one step.
    int ret = 0;
    if (rename(tmpFile.c_str(), kivo::domain::ListFile(bGroup)) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__,
                      "mv domain user/group file fail\n");
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        ret = -1;
    }
    unlink(szPidFile);
    return ret;
}

}  // namespace

extern "C" int KIVOWinGetDomainUG(int bGroup)
{
    if (bGroup != 0 && bGroup != 1) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameter\n");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool bAds = KIVOWinIIsSecurityADS() == 1;
    // A pid file left by a fetch that died must not block every later one.
    if (KVLIBCIsAliveByPidFile(kivo::domain::ListPidFile(bGroup)) == 1)
        return 0;
    const pid_t pid = KVLIBCForkCloseIO();
    if (pid > 0) {
        KIVO_LOG(LOG_INFO, "domain %s starts building.", bGroup ? "group" : "user");
        return 0;
    }
    if (pid == 0)
        KVLIBCFileLockCloseAll();  // the caller's locks stay the caller's
    // Also reached in the caller when the fork failed (pid -1): the fetch then runs in the
    // foreground and its result is returned.
    const int ret = Fetch(bGroup, bAds);
    // _exit keeps the child from running the caller's exit handlers and from flushing its copied
    // stdio buffers.
    if (pid == 0)
        _exit(ret == 0 ? 0 : 1);
    return ret;
}
