/* SMB password hashes of a UTF-8 password: LAN Manager (DES) and NT (MD4). */
#ifndef KVLIB_SMB_H
#define KVLIB_SMB_H

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIB_SMB_HASH_SIZE 16

/*
 * Both write the 16 raw hash bytes to pOut (no hexadecimal text, no NUL);
 * 0 on success, -1 on failure. cbOut below 16 records ERR_BUFFER_TOO_SMALL.
 */
/* Upper-cased, converted to the configured Windows code page, first 14 bytes. */
int KIVOEncodingSmbLMHash(const char *szPassword, unsigned char *pOut, int cbOut);
/* MD4 over the password in UTF-16LE, at most 127 units; 4-byte UTF-8 fails. */
int KIVOEncodingSmbMD4Hash(const char *szPassword, unsigned char *pOut, int cbOut);

#ifdef __cplusplus
}
#endif
#endif
