/* Package and device checks: whether the unpacked package may be installed
 * on this device, and the check-only road of the network installer (-d).
 * Every check answers with an exit code of the updater (see main). */
#ifndef UPDT_CHECKS_H
#define UPDT_CHECKS_H

#include "state/state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_UPDT_PATCH_VERSION   "VERSION"
#define SZF_UPDT_SYS_INFO        "/etc.defaults/kivoinfo.conf"
#define SZF_UPDT_SYS_VERSION     "/etc.defaults/VERSION"

#define SZK_UPDT_UNIQUE          "unique"
#define SZK_UPDT_MAJOR           "majorversion"
#define SZK_UPDT_MINOR           "minorversion"
#define SZK_UPDT_BUILDPHASE      "buildphase"
#define SZK_UPDT_BUILDNUMBER     "buildnumber"
#define SZK_UPDT_EXTRACTSIZE     "extractsize"
#define SZK_UPDT_PKGEXTRACTSIZE  "packageextractsize"

/* Sector counts of the system-partition layouts (512-byte sectors). */
#define UPDT_SYSPART_DATA_START_MAX   1333331ULL /* partition 3 at or below: not resizable */
#define UPDT_SYSPART_SMALL_SECTORS    273042LL
#define UPDT_SYSPART_MEDIUM_SECTORS   530082LL
#define UPDT_SYSPART_RESIZED_SECTORS  722862LL
#define UPDT_SYSPART_RESERVE_KB       10240LL

/* 0, or -1 with the exit code in *pCode (7 or 9); -1 without a code for
 * absent arguments. */
int GetPatchVersion(const char *szDir, PUPDT_PATCH_VERSION pVer, int *pCode);
/* Reads szRoot's "/etc.defaults" files: 0, or -1 with code 6 or 8. */
int GetSystemVersion(const char *szRoot, PUPDT_SYSTEM_VERSION pSys, int *pCode);
/* mode 0: against the running system (build must be newer); mode 1: against
 * the system disk (build must not be older). 0, or -1 with code 10, 13 or 20. */
int CheckPatchVersion(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer,
                      int isNetInstall, int mode, int *pCode);
/* 0 when the model identifiers match (case ignored), else -1. */
int CheckPatchUnique(const UPDT_SYSTEM_VERSION *pSys, const UPDT_PATCH_VERSION *pVer);
/* 1 when the system partition of partition-1 size llSectors may be grown. */
int IsSysPartitionResizable(long long llSectors);
/* 1 when the system partition holds llExtractKB plus the reserve. */
int IsSysPartitionSufficient(long long llExtractKB);
/* 0, or -1 with the user message set. */
int CheckSystemPartitionSize(const UPDT_PATCH_VERSION *pVer);
/* 0 when an internal volume has room for the package (or there is none), else -1. */
int CheckPackageSize(const UPDT_PATCH_VERSION *pVer);
/* All checks of the upgrade run on gszUpdaterDir: 0 or the first failing exit code. */
int AnalyzePatch(int isNetInstall, PUPDT_PATCH_VERSION pVer);
/* The -d road: compares szDir's package with the system disk. Exit code, or
 * -1 outside the network installer. */
int CheckVersionOnDisk(const char *szDir, int isNetInstall);
/* Compares two version texts ("4.0.1", "4.1.rc") component by component:
 * -1, 0 or 1. Only the first 31 characters count; an absent text compares
 * equal to anything, an empty one below any other. */
int UPDTVersionCompare(const char *szA, const char *szB);

#ifdef __cplusplus
}
#endif
#endif
