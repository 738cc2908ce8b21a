/* Process-wide error state and the core library's error codes. */
#ifndef KVLIB_ERROR_H
#define KVLIB_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_KVLIBERRINFO {
    int code;           /* last recorded code, a multiple of 0x100; 0 until the first error */
    const char *szFile; /* source file passed with the code (not copied) */
    int line;           /* source line passed with the code */
} KVLIBERRINFO, *PKVLIBERRINFO;

#define ERR_BUFFER_TOO_SMALL    0x0100
#define ERR_OUT_OF_MEMORY       0x0200
#define ERR_PERMISSION_DENIED   0x0300
#define ERR_LOCK_BUSY           0x0400
#define ERR_UNLOCK_FAILED       0x0500
#define ERR_NO_RECORD           0x0600
#define ERR_NO_SUCH_FILE        0x0700
#define ERR_OPEN_FAILED         0x0900
#define ERR_READ_FAILED         0x0A00
#define ERR_WRITE_FAILED        0x0B00
#define ERR_LOCK_DIR            0x0C00
#define ERR_BAD_PARAMETERS      0x0D00
#define ERR_NOT_FOUND           0x2000
#define ERR_KEY_EXISTS          0x2100
#define ERR_SECTION_NOT_FOUND   0x2200
#define ERR_STAT_FAILED         0x2700
#define ERR_RENAME_FAILED       0x2800
#define ERR_NO_SPACE            0x2900
#define ERR_SYSTEM_CALL         0x2A00
#define ERR_TIMED_OUT           0x2E00
#define ERR_FORMAT_FAILED       0x3100
#define ERR_BAD_FORMAT          0x4000
#define ERR_IO                  0x6C00
#define ERR_CONVERSION          0x8000
#define ERR_KILL_FAILED         0x8100
#define ERR_READ_ONLY_FS        0x8400
#define ERR_NOT_A_DIRECTORY     0xA000
#define ERR_INTERRUPTED         0xA700
#define ERR_DB_FORMAT           0xB100
#define ERR_DB_GET              0xB200
#define ERR_DB_PUT              0xB300
#define ERR_DB_DELETE           0xB400
#define ERR_DB_CURSOR_END       0xB500

/* Stores the three values; returns code unchanged. */
int KVLIBCErrSet(int code, const char *szFile, int line);
int KVLIBCErrGet(void);
const char *KVLIBCErrGetFile(void);
int KVLIBCErrGetLine(void);
/* Stores the code with no file and line 0. */
void KVLIBCErrSetCode(int code);

/* Appends szMsg (literally, not as a format) and a newline to szFile. */
int KVLIBCErrLogSet(const char *szFile, const char *szMsg);
/* Creates or empties szFile. */
int KVLIBCErrLogClear(const char *szFile);

/* A failed argument check: logs "file:line Invaild Argument (condition)=[0]"
 * at LOG_ERR and records 0x0D00 with that file and line. */
void KVLIBCErrInvalidArgument(const char *szCondition, const char *szFile, int line);

/* A logged argument check: 1 when ok holds; else KVLIBCErrInvalidArgument
 * with the text and the caller's own file and line, and 0. */
#define KVLIBC_CHECK_ARG(ok, text) \
    ((ok) ? 1 : (KVLIBCErrInvalidArgument((text), __FILE_NAME__, __LINE__), 0))

/* Records code with the caller's own source file and line. */
#define KVLIBC_ERR_SET(code) KVLIBCErrSet((code), __FILE_NAME__, __LINE__)

#ifdef __cplusplus
}
#endif
#endif
