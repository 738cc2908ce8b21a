#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/named_lock.h"
#include "kivo_net.h"
#include "kivo_netd.h"
#include "kivo_sdk_error.h"
#include "kivo_service.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_settings.h"

namespace {

using namespace kivo::dns;

// The resolver file the mode asks for; empty when there is none.
std::string Source()
{
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "dns_mode", "static", 0) == 1)
        return KVLIBCFileExist(kStatic) ? kStatic : "";
    if (KVLIBCFileExist(kPppoe) && KIVOPPPoEIsConnected(0) != 0)
        return kPppoe;
    if (KVLIBCFileExist(kDhcp)) {
        if (KVLIBCIsProcAlive("/sbin/dhcpcd"))
            return kDhcp;
        // Left by a DHCP client that is gone: its servers are stale.
        std::remove(kDhcp);
    }
    return "";
}

bool ReadWhole(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces the resolver file by the source. Readers see the old file or the
// new one, never none: the new one is renamed in, and the backup is a copy.
int Replace(const std::string &src)
{
    kivo::NamedLock lock(KVLIB_LOCK_HOST | KVLIB_LOCK_EX, 5);
    if (!lock) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "KVLIBCFileLock failed.");
        return -1;
    }
    std::string old;
    const bool hadLive = ReadWhole(kResolv, old);
    if (hadLive && kivo::ReplaceFileContents(kBackup, old) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    auto fail = [&] {
        // The live file is untouched unless it is gone; the backup is then all there is.
        if (access(kResolv, F_OK) != 0)
            std::rename(kBackup, kResolv);
        else
            std::remove(kBackup);
        return -1;
    };
    std::string content;
    kivo::FileRewrite rw;
    if (!ReadWhole(src, content) || rw.Begin(kResolv, nullptr, 0644) != 0 || !rw.Write(content) ||
        rw.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "copy %s form %s failed: %m", kResolv, src.c_str());
        KVLIBC_ERR_SET(ERR_COPY_FAILED);
        return fail();
    }
    if (chmod(kResolv, 0644) != 0) {
        KIVO_LOG(LOG_ERR, "chmod %s failed: %m", kResolv);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return fail();
    }
    lock.Release();
    // Reloads are told after the replacement; their answers change nothing.
    KIVOServiceDDNSDaemonAction(KIVO_DDNS_RELOAD);
    KVLIBNetService(KIVO_SERVICE_RELAY, KIVO_SERVICE_RELOAD, nullptr);
    std::remove(kBackup);
    return 0;
}

int Update()
{
    const std::string src = Source();
    int ret = 0;
    if (src.empty() || KVLIBCExec("/usr/bin/diff", src.c_str(), kResolv, nullptr, nullptr) == 0)
        std::remove(kBackup);
    else
        ret = Replace(src);
    std::remove(kStatic);
    return ret;
}

}  // namespace

extern "C" int KIVONetDnsUpdate(void)
{
    try {
        return Update();
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        std::remove(kStatic);
        return -1;
    }
}
