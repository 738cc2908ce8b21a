/* Unicode helpers over ICU: UTF-8 upper-casing, case-insensitive collation,
 * character counts and conversion to the code pages of old clients.
 * Converters and the collator are opened on first use and kept for the life
 * of the process. */
#ifndef KVLIB_UNICODE_H
#define KVLIB_UNICODE_H

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIBUNICODE_NUM_CONVERTORS 36
#define KVLIBUNICODE_MAC_OFFSET     17   /* Mac converter = Windows converter + 17 */
#define KVLIBUNICODE_LOCALE_MAX     31

/* Converter table indexes used by name elsewhere. */
#define KVLIBUNICODE_CP_UTF8        0
#define KVLIBUNICODE_CP_UTF16       1

/* Kinds of KVLIBCUnicodeCodepageValueParse. */
#define KVLIBUNICODE_KIND_WINDOWS   1
#define KVLIBUNICODE_KIND_DOS       2
#define KVLIBUNICODE_KIND_MAC       3
#define KVLIBUNICODE_KIND_WINDOWS2  4

/* Length in bytes of the upper-cased szIn; copied to szOut only when it is
 * smaller than cbOut, else szOut gets "" (callers compare with their size). */
int KVLIBCUnicodeUTF8StrUpper(const char *szIn, char *szOut, int cbOut);
/* Upper-cases into the heap buffer *ppDst of cchDst units, growing it. */
int KVLIBCUnicodeUTF16StrUpper(const UChar *pSrc, UChar **ppDst, int cchDst);
/* -1, 0, 1 in collation order of the upper-cased texts; -2 on failure. */
int KVLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB);
int KVLIBCUnicodeUTF8StrCountChar(const char *sz);
/* Same result and buffer rules as KVLIBCUnicodeUTF8StrUpper. */
int KVLIBCUnicodeStrUTF8ToCP(int cpIndex, const char *szUtf8, char *szOut, int cbOut);

UConverter *KVLIBCUnicodeOpenConvertor(unsigned int index);
UCollator *KVLIBCUnicodeOpenCollator(void);
int KVLIBCUnicodeGetLocale(const void *pRecheck, const char **ppszLocale);
int KVLIBCUnicodeCodepageValueParse(int kind, const char *szLang);

/* Kept for callers of the library interface; both caches open on first use. */
int KVLIBCUnicodeConvertorInit(void);
int KVLIBCUnicodeCollatorInit(void);

#ifdef __cplusplus
}
#endif
#endif
