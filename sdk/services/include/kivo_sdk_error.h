/* Error codes of the account, share and service libraries beyond the core's
 * (kvlib_error.h). Kept at the lowest of those libraries so every one above
 * can name them. */
#ifndef KIVO_SDK_ERROR_H
#define KIVO_SDK_ERROR_H

#define ERR_FILE_NOT_REMOVABLE   0x3900
#define ERR_MOVE_FAILED          0x3A00
#define ERR_COPY_FAILED          0x3B00
#define ERR_MKDIR_FAILED         0x3C00
#define ERR_VOLUME_NOT_MOUNTED   0x8300
#define ERR_FORK_FAILED          0x9700

#endif
