/* Encrypted shares: locking (unmounting) and unlocking (mounting) a share
 * whose data sit encrypted in a lower folder beside its folder, the lower
 * folder's path, and the wrapped key files that hold the passphrases. */
#ifndef KIVO_SHARE_ENC_H
#define KIVO_SHARE_ENC_H

#include <stdint.h>

#include "kivo_share.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SHARE_ENC_KEY_DIR    "/usr/kivo/etc/.encrypt"
#define SZF_SHARE_ENC_EXPORT     "/tmp/.exportkey."
#define SZF_SHARE_ENC_WRAP       "/usr/kivo/sbin/ecryptfs-wrap-passphrase"
#define SZF_SHARE_ENC_UNWRAP     "/usr/kivo/sbin/ecryptfs-unwrap-passphrase"
#define SZF_SHARE_ENC_REWRAP     "/usr/kivo/sbin/ecryptfs-rewrap-passphrase"
#define SZF_SHARE_ENC_MOUNT      "/usr/kivo/sbin/mount.ecryptfs"
#define SZF_SHARE_ENC_KEYCTL     "/usr/kivo/sbin/keyctl"

/* The 8 salt characters of the key files' MD5-crypt strings: a key of the
 * root-only setting file (kvlib_crypt.h), this value when absent. */
#define SZK_SHARE_ENC_SALT       "share_enc_salt"
#define SZ_SHARE_ENC_SALT_DEFAULT "kT4mPz8q"

/* Actions of KIVOShareEncryptionAction. */
#define SHARE_ENC_LOCK        1
#define SHARE_ENC_UNLOCK      2
#define SHARE_ENC_KEY_SAVE    3
#define SHARE_ENC_KEY_VERIFY  4
#define SHARE_ENC_KEY_EXPORT  5
#define SHARE_ENC_PATH_GET    6
#define SHARE_ENC_KEY_RENAME  7
#define SHARE_ENC_KEY_REMOVE  8

/* keyMode: what the key file holds or what is checked against it. */
#define SHARE_ENC_MODE_AUTO     1  /* 2 with the auto-decrypt bit, else 3 */
#define SHARE_ENC_MODE_PLAIN    2  /* the passphrase as given */
#define SHARE_ENC_MODE_HASHED   3  /* its MD5-crypt string under the salt */
#define SHARE_ENC_MODE_KEYFILE  4  /* taken from the key file */
#define SHARE_ENC_MODE_EXPORT   5  /* through the export file */

/* Sizes of the key files of the two passphrase kinds. */
#define SHARE_ENC_KEY_SIZE_PLAIN  32
#define SHARE_ENC_KEY_SIZE_HASHED 64

/* Wrong passphrase or unreadable key; key file missing. */
#define ERR_SHARE_ENC_BAD_KEY  0xA800
#define ERR_SHARE_ENC_NO_KEY   0xA900

/* Request record (8756 bytes on the board), zero-filled by the caller. */
typedef struct _tag_KIVOSHAREENCINFO {
    char szShareName[492];
    char szKeyFile[4095];     /* empty: the share's key file */
    char szEncPath[4095];     /* empty: derived (action 6) */
    char szPassphrase[64];    /* given, or filled by an unwrap */
    uint16_t keyBytes;        /* 16 or 32, with pShare */
    int32_t keyMode;          /* SHARE_ENC_MODE_* */
    PKIVOSHARE pShare;        /* the caller's record, not freed here */
} KIVOSHAREENCINFO, *PKIVOSHAREENCINFO;

/* 0 or -1 with the error state. */
int KIVOShareEncryptionAction(int action, PKIVOSHAREENCINFO pEncInfo);
/* Action 6: szEncPath = "<parent>/@<base>@" of pShare's path. 0 / -1. */
int KIVOShareEncryptionPathGet(PKIVOSHAREENCINFO pEncInfo);

/* Key files. */
int ShareEncKeyWrap(PKIVOSHAREENCINFO pEncInfo);
int KeyVerify(PKIVOSHAREENCINFO pEncInfo);
int ShareEncKeyExport(const char *szShareName);
int ShareEncKeyRename(PKIVOSHAREENCINFO pEncInfo);
/* The MD5-crypt string of szText under the salt (34 characters). 0 / -1. */
int ShareEncWrapPassGet(const char *szText, char *szOut, int cbOut);
/* The first "<share>@<seconds>" entry of szDir (name compared without case):
 * 1 found (full path in szOut), 0 none, -1 error. */
int ShareEncKeyBackupFind(const char *szDir, const char *szShare, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif
#endif
