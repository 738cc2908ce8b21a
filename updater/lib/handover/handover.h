/* Hand-over to the next boot: the system archive and the packages move onto
 * the data volume, the system images are copied to the system disk for a
 * later system migration. Also the removal of the partition backup. */
#ifndef UPDT_HANDOVER_H
#define UPDT_HANDOVER_H

#include "state/state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_UPDT_ARCHIVE           "hda1.tgz"
#define SZF_UPDT_PACKAGES          "packages"
#define SZF_UPDT_VOL_ARCHIVE       "KivoUpgrade.tar.gz"
#define SZF_UPDT_VOL_ARCHIVE_OLD   "KivoUpgrade.tar"
#define SZF_UPDT_VOL_PACKAGES      "KivoUpgradePackages"
#define SZ_UPDT_MIGRATION_DIR      "/.kivo/patch"
#define UPDT_PATCH_NAME_SLOT       64    /* bytes per name in the migration file list */
#define UPDT_PATCH_LIST_SIZE       576

/* Moves hda1.tgz and packages of szDir onto szVolume: 0, or -1 after
 * removing every hand-over file (the next boot then finds none). */
int UPDTMoveUpgradeFiles(const char *szDir, const char *szVolume, const UPDT_PATCH_VERSION *pVer);
/* Whether szVolume can take the archive of szDir before anything is
 * written: 0 (also when szDir has no archive), or -1 with the reason logged. */
int UPDTCheckUpgradeVolume(const char *szDir, const char *szVolume);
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
/* Removes "b@ckup" of gszUpdaterDir. */
void UPDTRemoveBackup(void);

#ifdef __cplusplus
}
#endif
#endif
