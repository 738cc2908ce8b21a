/* Process state of the updater: one instance per process, zero at start.
 * Defined in updater/lib/entry/globals.cpp. The flash tables of the run
 * (gDeviceMap, gPatchTable, gPatchEntryCount) are declared with their types
 * in updater/lib/flash/flash.h. */
#ifndef UPDT_ENTRY_GLOBALS_H
#define UPDT_ENTRY_GLOBALS_H

#ifdef __cplusplus
extern "C" {
#endif

extern char gszVolume[32];          /* data volume: "/volume1" unless -v, -r or -d */
extern char gszUpdaterDir[256];     /* the package directory (absolute once entered) */
extern int gIsGroupUpdate;          /* -g */
extern int gIsNetInstall;           /* "/initrd" absent: the network installer */
extern int gIsJunior;               /* the junior board */
extern char gszDevMtdPartition[16]; /* flash image directory: "/dev/mtd7" or "/dev/mtd5" */

#ifdef __cplusplus
}
#endif
#endif
