/* Hand-over to the next boot: the system archive and the packages move onto
 * the data volume, the system images are copied to the system disk for a
 * later system migration. Also the mount of the system disk at "/tmpRoot"
 * and the removal of the partition backup. */
#ifndef UPDT_HANDOVER_H
#define UPDT_HANDOVER_H

#include "../checks/checks.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_UPDT_ARCHIVE           "hda1.tgz"
#define SZF_UPDT_PACKAGES          "packages"
#define SZF_UPDT_VOL_ARCHIVE       "KivoUpgrade.tar.gz"
#define SZF_UPDT_VOL_ARCHIVE_OLD   "KivoUpgrade.tar"
#define SZF_UPDT_VOL_PACKAGES      "KivoUpgradePackages"
#define SZF_UPDT_BACKUP_DIR        "b@ckup"
#define SZ_UPDT_MIGRATION_DIR      "/.kivo/patch"
#define UPDT_PATCH_NAME_SLOT       64    /* bytes per name in the migration file list */
#define UPDT_PATCH_LIST_SIZE       576

/* Moves hda1.tgz and packages of szDir onto szVolume: 0, or -1 after
 * removing every hand-over file (the next boot then finds none). */
int UPDTMoveUpgradeFiles(const char *szDir, const char *szVolume, const UPDT_PATCH_VERSION *pVer);
/* Removes the hand-over files of gszVolume. */
void UPDTRemoveUpgradeFiles(void);
/* Copies the migration images to the system disk: 0 or the first failure. */
int UPDTBackupMigrationImage(void);
/* 0 when szMount has room for the count files named in 64-byte slots, else -1. */
int CheckMigrationBackupSpace(int count, const char *szNameSlots, const char *szMount);
/* Empties and creates szDir: 0 or the failing exit status. */
int UPDTMakeBootFolder(const char *szDir);
/* Copies the count files named in 64-byte slots into szDir: 0 or the failing exit status. */
int UPDTBackupImageFiles(int count, const char *szNameSlots, const char *szDir);
/* Mounts szDev at szMount unless already so mounted: 0 or the failing exit status. */
int UPDTMountRootPartition(const char *szDev, const char *szMount);
/* The same; *pMounted (when given) is 1 only when this call made the mount,
 * so that a caller unmounts nothing it did not mount. */
int UPDTIMountRootPartition(const char *szDev, const char *szMount, int *pMounted);
/* Unmounts szMount: the exit status of the unmount. */
int UPDTUmountRootPartition(const char *szMount);
/* Removes "b@ckup" of gszUpdaterDir. */
void UPDTRemoveBackup(void);

#ifdef __cplusplus
}
#endif
#endif
