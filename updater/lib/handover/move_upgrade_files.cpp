#include <cerrno>

#include "internal.h"
#include "kivo_cxx/file_sync.h"
#include "kivo_cxx/log.h"
#include "kvlib_exec.h"
#include "progress/progress.h"

using namespace updt::handover;

extern "C" int UPDTMoveUpgradeFiles(const char *szDir, const char *szVolume,
                                    const UPDT_PATCH_VERSION *pVer)
{
    if (!szDir || !szVolume || !pVer) {
        UPDTRemoveUpgradeFiles();
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string dir(szDir);
    const std::string vol(szVolume);
    const std::string archive = dir + "/" + SZF_UPDT_ARCHIVE;
    if (Exists(archive)) {
        KIVO_LOG(LOG_ERR, "Move hda1.tgz to KivoUpgrade.tar.gz");
        const std::string target = vol + "/" + SZF_UPDT_VOL_ARCHIVE;
        if (KVLIBCExec("/bin/mv", "-f", archive.c_str(), target.c_str(), nullptr) != 0) {
            const std::string cmd = "/bin/mv -f " + archive + " " + target;
            KIVO_LOG(LOG_ERR, "UPDTExecute(%s) fail.", cmd.c_str());
            // Clean the volume the files were moving to: a half hand-over
            // there would be unpacked by the next boot.
            RemoveUpgradeFilesOf(szVolume);
            return -1;
        }
    }
    UPDTSetProgress('C', 70);

    const std::string packages = dir + "/" + SZF_UPDT_PACKAGES;
    if (Exists(packages)) {
        const std::string target = vol + "/" + SZF_UPDT_VOL_PACKAGES;
        // mv would put the new folder inside one an earlier run left, where
        // the next boot does not look: the old one goes first.
        if (Exists(target))
            KVLIBCExec("/bin/rm", "-rf", target.c_str(), nullptr, nullptr);
        if (KVLIBCExec("/bin/mv", "-f", packages.c_str(), target.c_str(), nullptr) != 0)
            KIVO_LOG(LOG_ERR, "mv packages to %s/KivoUpgradePackages fail.", szVolume);
    }
    // The flash holds the new firmware already: the run may say it is done
    // only once what its first boot unpacks is on disk. mv copied across file
    // systems without a sync; one syncfs covers the archive, the packages
    // and the volume's folder.
    if (kivo::SyncFileSystemOf(szVolume) != 0) {
        KIVO_LOG(LOG_ERR, "sync of %s fail, errno=%d/%m", szVolume, errno);
        RemoveUpgradeFilesOf(szVolume);
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
