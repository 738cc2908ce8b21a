/* The updater's entry: options, the three roads, the board test, the eth0
 * MTU for the run and the flash driver's buffer. */
#ifndef UPDT_ENTRY_H
#define UPDT_ENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_KIVO_INFO         "/etc/kivoinfo.conf"
#define SZF_KIVO_INFO_DEFAULT "/etc.defaults/kivoinfo.conf"
#define SZF_KIVO_VERSION      "/etc.defaults/VERSION"
#define SZF_KIVO_HW_VERSION   "/proc/sys/kernel/kivo_hw_version"
#define SZD_INITRD            "/initrd"

/* The whole program; returns the exit code. */
int UPDTMain(int argc, char **argv);

/* 1 on the junior board, else 0. */
int KIVOModelIsJunior(void);
/* 0: every model served keeps its boot images in flash partitions. */
int KIVOModelHasNoMTD(void);

/* Sets eth0's MTU to 1500 for the run; 1 when it changed it (the old value is
 * then in szSaved), else 0. */
int UPDTSetDefaultMTU(char *szSaved, int cbSaved);
/* Restores the saved MTU; 1 or 0, never stops the run. */
int UPDTRestoreMTU(const char *szSaved);

/* The flash driver's transfer buffer: 0, or -1 after setting "extramsg". */
int UPDTAllocMtdBuffer(void);
int UPDTFreeMtdBuffer(void);

#ifdef __cplusplus
}
#endif
#endif
