#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

namespace {

using namespace kivo::autoblock;

// What the login services block is a client address: a path, a line break or
// an empty text never becomes a record, nor an announcement.
bool IsAddress(const char *sz)
{
    unsigned char bytes[sizeof(struct in6_addr)];
    return ::inet_pton(AF_INET, sz, bytes) == 1 || ::inet_pton(AF_INET6, sz, bytes) == 1;
}

// The list opened (created empty when missing, so that there is always a
// file to lock) and locked exclusively; reopened when another adder renamed
// a new list in while this one waited.
kivo::UniqueFd LockList()
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(AUTOBLOCK_OPEN_TRIES);
    for (;;) {
        kivo::UniqueFd fd(::open(SZF_AUTOBLOCK_DENY, O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
        if (!fd) {
            KIVO_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", SZF_AUTOBLOCK_DENY, errno);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return {};
        }
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (Clock::now() >= until) {
                KIVO_LOG(LOG_ERR, "Open and lock [%s] failed exceeds try count for %d(%m)",
                         SZF_AUTOBLOCK_DENY, errno);
                KVLIBC_ERR_SET(ERR_LOCK_BUSY);
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat held, now;
        if (::fstat(fd.get(), &held) == 0 && ::stat(SZF_AUTOBLOCK_DENY, &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return fd;
    }
}

// The records of the held list copied to outFd, but for rec's address and
// the expired ones: WalkLocked's answer, 1 for an empty list, -1 on failure.
int CopyOthers(int listFd, int outFd, KIVOAUTOBLOCKREC &rec, const KIVOAUTOBLOCKCONF &conf, time_t now)
{
    struct stat st;
    bool empty = true;
    if (::fstat(listFd, &st) != 0)
        KIVO_LOG(LOG_ERR, "Fail to stat [%s], errno=[%d/%m]", SZF_AUTOBLOCK_DENY, errno);
    else
        empty = st.st_size == 0;

    int walk = 1;
    if (!empty) {
        char* keys[] = {rec.szAddr, nullptr};
        KIVOAUTOBLOCKMMAP param = {};
        param.prot = PROT_READ;
        param.flags = MAP_SHARED;
        param.op = AUTOBLOCK_OP_COPY_UNLESS;
        param.flockOp = LOCK_EX | LOCK_NB;
        param.openFlags = O_RDONLY;
        param.size = st.st_size;
        param.now = now;
        param.expire = static_cast<uint32_t>(conf.expireDay) * 86400u;
        param.szPath = SZF_AUTOBLOCK_DENY;
        walk = WalkLocked(param, listFd, outFd, keys);
        if (walk < 0) {
            KIVO_LOG(LOG_ERR, "AutoBlockIMmapProcess() failed, kivoerr=[0x%04X]", KVLIBCErrGet());
            return -1;
        }
    }
    return walk;
}

}  // namespace

extern "C" int KIVOAutoBlockIPAdd(const char *szAddr)
{
    const time_t now = ::time(nullptr);
    UmaskCleared umask;
    if (!szAddr || std::strlen(szAddr) > AUTOBLOCK_ADDR_MAX || !IsAddress(szAddr)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string tmp = SZF_AUTOBLOCK_DENY ".XXXXXX";
    kivo::UniqueFd out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!out) {
        KIVO_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", tmp.c_str(), errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    bool renamed = false;
    kivo::ScopeExit drop{[&] {
        if (!renamed)
            ::unlink(tmp.c_str());
    }};
    // The login services open the list as any user.
    ::fchmod(out.get(), 0666);

    KIVOAUTOBLOCKCONF conf;
    if (KIVOAutoBlockConfGet(&conf) != 0) {
        KIVO_LOG(LOG_ERR,
                 "Fail to get original auto block configuration from /etc/kivoinfo.conf, "
                 "kivoerr=[0x%04X]",
                 KVLIBCErrGet());
        return -1;
    }
    KIVOAUTOBLOCKREC rec = {};
    rec.blockedSince = static_cast<uint32_t>(now);
    std::strncpy(rec.szAddr, szAddr, sizeof rec.szAddr - 1);

    // Held from the walk to the rename, so that two adders never both copy
    // the same old list and lose each other's records.
    kivo::UniqueFd list = LockList();
    if (!list)
        return -1;
    const int walk = CopyOthers(list.get(), out.get(), rec, conf, now);
    if (walk < 0)
        return -1;
    if (!kivo::WriteAll(out.get(), &rec, sizeof rec) || ::fsync(out.get()) != 0 ||
        out.close() != 0) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    if (::rename(tmp.c_str(), SZF_AUTOBLOCK_DENY) != 0) {
        KVLIBC_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    renamed = true;
    list.reset();
    // Announced once the block is in place, and without the list locked.
    if (walk == 1)
        AutoBlockINotifyAdd(szAddr, now, &conf);
    return 0;
}
