/* The copy button: the share that the contents of an inserted USB disk or SD
 * card are copied into, and whether the medium being applied fits there. */
#ifndef KIVO_USB_COPY_H
#define KIVO_USB_COPY_H

#include "kivo_share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copy kinds. */
#define USBCOPY_TYPE_USB 1
#define USBCOPY_TYPE_SD  2

#define SZK_USBCOPY_FOLDER_DEFAULT "public"
#define SZK_EMPTY_FOLDER_DEFAULT   ""

/* Signals to the hardware daemon: the medium fits, or not (or no destination). */
#define USBCOPY_SIG_FIT    10
#define USBCOPY_SIG_NO_FIT 12

/* The destination becomes the share's name (NULL: none). 0 or -1. */
int USBCopySetDestFolder(int type, const KIVOSHARE *pShare);
/* The destination, repaired first when its share is gone. 0 or -1. */
int USBCopyGetDestFolder(int type, char *szFolder, int cbFolder);
/* After szShare was deleted: 1 the destination was reset, 0 it named another
 * share, -1 error. */
int USBCopyResetShareFolder(int type, const char *szShare, const char *szCurrentDest);
/* "public" when that share exists, else none. 0 or -1. */
int USBCopySetFolderToDefault(int type);
/* 1 with the default share's name, 0 no such share, -1. */
int CheckUsbDefaultFolderExist(int type, char *szName, unsigned int cbName);
/* The stored destination as KVLIBCFileGetKeyValue reads it; -1 for other kinds. */
int USBCopyIGetFolder(int type, char *szOut, int cbOut);
/* Passes 10 or 12 on to the hardware daemon where the model can copy; else -1. */
int USBCopyINotify(int sig);

#ifdef __cplusplus
}
#endif
#endif
