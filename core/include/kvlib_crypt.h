/*
 * Value scramblers and the stored-password cipher. Values are hidden from
 * casual reading by three 256-byte tables (P a permutation, Q its inverse,
 * R an involution); one call both scrambles and unscrambles. This is not a
 * cipher in the cryptographic sense.
 *
 * The tables derive from a key text, a salt and a start constant per table
 * set. Every component that reads or writes scrambled data must use the same
 * values, so they come from one root-only setting file (a regular file owned
 * by root, no permission for group or others); a key missing there, or a file
 * that is not root-only (logged), leaves the built-in value in force.
 */
#ifndef KVLIB_CRYPT_H
#define KVLIB_CRYPT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_KIVO_SCRAMBLE_CONF          "/etc/kivoscramble.conf"
#define SZK_SCRAMBLE_KEY                "scramble_key"
#define SZK_SCRAMBLE_DB_SALT            "scramble_db_salt"
#define SZK_SCRAMBLE_DB_START           "scramble_db_start"
#define SZK_SCRAMBLE_PASSWORD_SALT      "scramble_password_salt"
#define SZK_SCRAMBLE_PASSWORD_START     "scramble_password_start"

/* Table sets: the database values' and the stored passwords'. */
#define KVLIB_SCRAMBLER_DB          1
#define KVLIB_SCRAMBLER_PASSWORD    2

typedef struct _tag_KVLIBSCRAMBLER {
    unsigned char P[256]; /* a permutation of 0..255 */
    unsigned char Q[256]; /* its inverse: Q[P[x]] == x */
    unsigned char R[256]; /* an involution: R[R[x]] == x */
} KVLIBSCRAMBLER, *PKVLIBSCRAMBLER;

/*
 * Builds the tables of one set (KVLIB_SCRAMBLER_DB or _PASSWORD) from the
 * setting file's values. 0, or -1 for a bad argument (ERR_BAD_PARAMETERS) or
 * when crypt() refuses the key and salt (ERR_SYSTEM_CALL).
 */
int KVLIBCryptScramblerInit(int kind, PKVLIBSCRAMBLER pTables);
/* Applies the tables to cb bytes; pIn and pOut must not overlap partially (equal is allowed). */
void KVLIBCryptScramble(const KVLIBSCRAMBLER *pTables, const void *pIn, size_t cb, void *pOut);

/*
 * Scrambles (or unscrambles) cbIn bytes into pOut with the password set,
 * rebuilt on every call. *pcbOut is the capacity of pOut on entry (all of it is
 * zero-filled) and cbIn on return. 0, or -1 for NULL buffers, a negative cbIn,
 * a capacity below cbIn, overlapping buffers, or tables that cannot be built.
 */
int KIVOBufCrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut);
int KIVOBufEncrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut);
int KIVOBufDecrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut);
/* KIVOBufCrypt over strlen(sz) bytes; needs cbOut > strlen(sz) so the result stays terminated. */
int KIVOStrCrypt(const char *sz, void *pOut, int cbOut);

/*
 * Another secret setting of the same root-only file: 1 with its value in
 * szOut, 0 when the file is not root-only (logged) or has no such key. The
 * caller's error state is kept either way.
 */
int KVLIBCryptSettingGet(const char *szKey, char *szOut, int cbOut);

/*
 * Stored form of a password: its bytes scrambled, then Base64 on one line.
 * szEncrypted needs 4 x ((n + 2) / 3) + 1 bytes for n = strlen(szPlain).
 * Returns szEncrypted, or NULL with the error state set.
 */
char *KVLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted);
/*
 * The reverse. szPlain needs 3 x ((n + 3) / 4) + 1 bytes for
 * n = strlen(szEncrypted); text that does not decode completely gives
 * ERR_BAD_FORMAT. Returns szPlain, or NULL with the error state set.
 */
char *KVLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain);

#ifdef __cplusplus
}
#endif
#endif
