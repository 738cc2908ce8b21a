/* Error codes of the account, share and service libraries beyond the core's
 * (kvlib_error.h). Kept at the lowest of those libraries so every one above
 * can name them. */
#ifndef KIVO_SDK_ERROR_H
#define KIVO_SDK_ERROR_H

#define ERR_SHARE_NAME           0x1200  /* invalid share name */
#define ERR_SHARE_EXISTS         0x1300
#define ERR_SHARE_NOT_FOUND      0x1400
#define ERR_DEST_EXISTS          0x0800  /* a destination exists and no other name was found */
#define ERR_QUOTA_EXCEEDED       0x2400
#define ERR_TARGET_TOO_SMALL     0x2500  /* the target volume cannot take the data */
#define ERR_FILE_NOT_REMOVABLE   0x3900
#define ERR_MOVE_FAILED          0x3A00
#define ERR_COPY_FAILED          0x3B00
#define ERR_MKDIR_FAILED         0x3C00
#define ERR_MMAP_FAILED          0x3D00
#define ERR_VOLUME_NOT_MOUNTED   0x8300
#define ERR_FORK_FAILED          0x9700
#define ERR_NOT_SHARE_PATH       0x9A00  /* not an absolute or share path */
#define ERR_IS_A_DIRECTORY       0xA200
#define ERR_FILE_TOO_LARGE       0xA400  /* too large for the destination's file system */
#define ERR_CANCELLED            0xA600
#define ERR_SHARE_FTYPE          0xB600  /* a guest type smb.conf cannot say */
#define ERR_NOT_VOLUME_PATH      0xBE00
#define ERR_PATH_TOO_LONG        0xC300  /* path or name too long */

#endif
