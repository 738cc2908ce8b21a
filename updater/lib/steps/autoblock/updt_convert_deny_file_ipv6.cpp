#include "steps/autoblock/deny_list.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_autoblock.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/raii.h"

namespace {

// The new list, whole on disk before it takes the old one's place. Its name
// is fixed and one list lies in /tmp, so it is made anew and never opened
// through a link someone left there.
bool WriteNewList(const std::string& tmp, const std::string& records)
{
    unlink(tmp.c_str());
    const int fd = AutoBlockIFileOpen(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      LOCK_SH | LOCK_NB);
    if (fd < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", tmp.c_str(), errno);
        return false;
    }
    const bool ok = fchmod(fd, 0644) == 0 && kivo::WriteAll(fd, records.data(), records.size()) && fsync(fd) == 0;
    if (!ok)
        UPDT_STEP_LOG(LOG_ERR, "Fail to write [%s], errno=[%d/%m]", tmp.c_str(), errno);
    if (AutoBlockIFileClose(fd) != 0 || !ok) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

extern "C" void UPDTConvertDenyFileIPv6(const char* szPath)
{
    if (!szPath)
        return;
    char* pOld = nullptr;
    const long size = UPDTReadDenyFile(szPath, &pOld);
    if (size <= 0)
        return;
    const kivo::CPtr<char> owner(pOld);
    const std::string_view old(pOld, static_cast<size_t>(size));
    // The table is walked again after the reboot: a list converted by the
    // first walk must not be read as old records a second time.
    if (kivo::updt::IsTextDenyList(old) || old.size() < UPDT_DENY_OLD_RECORD_SIZE)
        return;
    const std::string tmp = std::string(szPath) + ".updater";
    if (!WriteNewList(tmp, kivo::updt::ConvertDenyRecords(old)))
        return;
    if (rename(tmp.c_str(), szPath) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Fail to rename file [%s] to [%s], errorno=[%d/%m]", tmp.c_str(), szPath, errno);
        unlink(tmp.c_str());
        return;
    }
    // Until its folder is on disk a power cut can bring the old list back,
    // and with it lose what is blocked in the new one meanwhile.
    if (kivo::SyncFolderOf(szPath) != 0)
        UPDT_STEP_LOG(LOG_ERR, "Fail to sync the folder of [%s], errorno=[%d/%m]", szPath, errno);
}
