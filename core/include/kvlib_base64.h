/* Standard Base64 (RFC 4648 alphabet, "=" padding), always on one line. */
#ifndef KVLIB_BASE64_H
#define KVLIB_BASE64_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the process-wide buffer of the one-line encoders, terminator included. */
#define KVLIB_BASE64_ONELINE_SIZE 3072
/* The most input bytes whose text fits that buffer. */
#define KVLIB_BASE64_ONELINE_MAX_INPUT 2301

/*
 * Decodes the cbIn characters of szIn into pOut. *pcbOut is the capacity of
 * pOut on entry and the number of bytes written on return. 1 when the whole
 * input was consumed; 0 when decoding stopped early (at a character outside
 * the alphabet, misplaced padding, a short last group or a full output; the
 * bytes decoded so far stay in pOut and are counted) and for NULL arguments.
 */
int KIVOEncodingBase64Decode(const char *szIn, unsigned int cbIn, void *pOut, int *pcbOut);

/*
 * Zero-fills the cbOut bytes of szOut and writes the Base64 text of the cbSrc
 * bytes of pSrc; the text is always terminated. With bStopAtNul, encoding ends
 * before a 3-byte group whose first byte is NUL. 1 when the whole input (up to
 * such a NUL) was encoded; 0 for NULL arguments and when the text did not fit
 * (the groups that fit stay in szOut), with ERR_BUFFER_TOO_SMALL recorded.
 */
int KIVOEncodingBase64Encode(const void *pSrc, unsigned int cbSrc, char *szOut, uint64_t cbOut,
                             int bStopAtNul);

/*
 * The Base64 text of cb bytes in one process-wide buffer of
 * KVLIB_BASE64_ONELINE_SIZE bytes; each call overwrites the previous result.
 * NULL when pData is NULL, cb is negative, or the text would not fit (more than
 * KVLIB_BASE64_ONELINE_MAX_INPUT bytes): a cut text is never handed out.
 */
char *SzBase64EncodeOneLine(const void *pData, int cb);
/* The same, stopping before a 3-byte group that begins with NUL (cb is an upper bound). */
char *SzBase64EncodeOneLineStr(const char *sz, int cb);

#ifdef __cplusplus
}
#endif
#endif
