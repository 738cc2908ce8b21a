/* Configuration files: key=value files, section files, line files, directory
 * listing and temporary files.
 *
 * Every changing operation writes the new contents to "<file>.XXXXXX" in the
 * same directory, flushes and fsyncs it, gives it the old file's owner, group
 * and permission bits and renames it over the old file, so a reader sees the
 * old or the new file whole. Lines whose first character is '#' or ';' are
 * comments: they never match a key or a search text.
 *
 * Lines are read up to 1 MiB each, line end included: a longer line (or a
 * device that never ends one) fails the operation with 0x4000 and nothing
 * past that bound is read into memory; a writer then leaves the file as it was.
 *
 * None of these operations takes a lock; callers editing files shared with
 * other processes hold the named lock of the file (kvlib_lock.h). */
#ifndef KVLIB_FILE_H
#define KVLIB_FILE_H

#include <stdio.h>

#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pair formats: a key and a value, two "%s" in that order, then "=", then a
 * line end. No other conversion is accepted. */
#define SZ_KVLIBC_FILE_PAIR_FORMAT        "%s=%s\n"
#define SZ_KVLIBC_FILE_PAIR_FORMAT_QUOTED "%s=\"%s\"\n"

/* KVLIBCFileGetKeyValue: the last matching line wins. */
#define KVLIBC_FILE_KEY_LAST        0x1
/* KVLIBCFileModifySection: write the section anew (else remove it). */
#define KVLIBC_FILE_SECTION_REPLACE 0x1

/* Line match and line operation flags. */
#define KVLIBC_FILE_LINE_LAST    0x001 /* take the last matching line */
#define KVLIBC_FILE_LINE_PREFIX  0x002 /* the line begins with the text */
#define KVLIBC_FILE_LINE_SUFFIX  0x004 /* the line ends with the text */
#define KVLIBC_FILE_ENUM_DIR     0x040 /* KVLIBCFileEnumDir: list directories */
#define KVLIBC_FILE_ENUM_REG     0x080 /* KVLIBCFileEnumDir: list regular files */
#define KVLIBC_FILE_LINE_AFTER   0x200 /* insert after the match; no text: append */
#define KVLIBC_FILE_LINE_NOCASE  0x400 /* compare without regard to case */

/* ---- key=value files ---------------------------------------------------- */

/* Value of szKey (trimmed, one pair of enclosing quotes removed). Returns its
 * size with the NUL, 0 (0x2000) when absent or empty, -1 on failure (0x0100
 * when it does not fit into cbValue). szValue NULL with cbValue 0 asks for the
 * size only. flags: KVLIBC_FILE_KEY_LAST. */
int KVLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                          int flags);
/* Sets szKey: replaces its first line (keeping the key as written), drops its
 * later lines, or appends it; creates a missing file. szFormat NULL: "%s=%s\n".
 * Keys and values holding a line end, keys holding '=' or empty keys are
 * refused (0x0D00). 1 on success, -1 on failure. */
int KVLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                          const char *szFormat);
/* Drops every line of szKey; the number dropped, 0 (0x2000) when none. */
int KVLIBCFileRemoveKey(const char *szFile, const char *szKey);
/* Reads pairs split at the first character of szSep into *ppHash: all of them
 * (later lines win) or, with keys in pKeys, the first line of each of those.
 * Returns the hash's item count. */
int KVLIBCFileGetKeys(const char *szFile, PKVLIBSZLIST pKeys, PKVLIBSZHASH *ppHash,
                      const char *szSep);
/* Reads every key=value pair into *ppHash; later lines win. */
int KVLIBCFileGetPair(const char *szFile, PKVLIBSZHASH *ppHash);
/* One rewrite: drops the first line of each key of pRemove, replaces the first
 * line of each key of pSet and appends the keys of pSet no line carried.
 * Applied keys are removed from their hash. Returns lines replaced or dropped
 * plus pairs appended, -1 on failure. */
int KVLIBCFileSetKeys(const char *szFile, PKVLIBSZHASH pSet, PKVLIBSZHASH pRemove,
                      const char *szFormat);
/* Per-line step of KVLIBCFileSetKeys: 1 handled (written or dropped), 0 copy
 * the line unchanged, -1 failure. */
int KVLIBILineKeyMoveHash2File(FILE *fp, const char *szLine, PKVLIBSZHASH pSet,
                               PKVLIBSZHASH pRemove, const char *szFormat);
/* 1 when the value of szKey equals szExpected ignoring ASCII case, 0 when it
 * differs or reading failed, iDefault when the key is absent or empty. */
int KVLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected,
                            int iDefault);
/* 1 when the line is no comment and its key field is szKey. Writes a NUL into
 * szLine (pass a copy). */
int KVLIBCFileLineKeyMatch(char *szLine, const char *szKey);
/* 1 for NULL or a valid pair format, else 0 (0x4000). */
int KVLIBCFileCheckFormat(const char *szFormat);

/* ---- section files ------------------------------------------------------ */

/* 1 when the line (len bytes with its line end) is a "[name]" header line. */
int KVLIBCFileIsSection(const char *szLine, int len);
/* 1 when the line is the header of szSection, 0 when not, -1 (0x0D00). */
int KVLIBCFileMatchSection(const char *szLine, int len, const char *szSection);
/* Pushes every section name in file order; returns the list's item count. */
int KVLIBCFileEnumSection(const char *szFile, PKVLIBSZLIST *ppList);
/* Reads the pairs of the first section of that name; the hash's item count. */
int KVLIBCFileGetSection(const char *szFile, const char *szSection, PKVLIBSZHASH *ppHash);
/* Copies one value of a section (cut to cbValue - 1 bytes); 0, or -1 with
 * 0x2200 (no such section or no pairs) or 0x2000 (no such key). */
int KVLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                              char *szValue, int cbValue);
/* Appends the section unless its header exists: 1 added, 0 exists, -1. */
int KVLIBCFileAddSection(const char *szFile, const char *szSection, PKVLIBSZHASH pHash,
                         const char *szFormat);
/* Rewrites the file with every section of that name replaced by pHash under
 * szNewName (flags KVLIBC_FILE_SECTION_REPLACE) or removed; comment lines of the
 * section stay. 1 found, 0 (0x2000) none, -1. */
int KVLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName,
                            PKVLIBSZHASH pHash, int flags, const char *szFormat);
int KVLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                         PKVLIBSZHASH pHash, const char *szFormat);
int KVLIBCFileRemoveSection(const char *szFile, const char *szSection);
/* Sets one key of an existing section holding pairs; 0 or -1. */
int KVLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                              const char *szValue, const char *szFormat);
/* Writes "[szSection]\n" (when not NULL) and the pairs in slot order. 0 or -1. */
int KVLIBCSzHash2File(FILE *fp, const char *szSection, PKVLIBSZHASH pHash,
                      const char *szFormat);

/* ---- line files --------------------------------------------------------- */

/* 1 when szLine matches szText under flags (prefix, suffix, no case), else 0. */
int KVLIBCFileLineMatch(const char *szLine, const char *szText, int flags);
/* Inserts szLine before (or KVLIBC_FILE_LINE_AFTER after) the matching line;
 * without szMatch first (or last). 1, 0 (0x2000) no match, -1. */
int KVLIBCFileAddLine(const char *szFile, const char *szMatch, const char *szLine, int flags);
/* Copies the matching line without its line end; its size with the NUL, 0
 * (0x2000) none, -1 (0x0100 when it does not fit). */
int KVLIBCFileGetLine(const char *szFile, const char *szMatch, char *szOut, int cbOut, int flags);
/* Replaces the matching line by szNewLine, or deletes it when NULL. 1, 0, -1. */
int KVLIBCFileSetLine(const char *szFile, const char *szMatch, const char *szNewLine, int flags);
/* Removes every line equal to szLine; the number removed, 0 (0x2000), -1. */
int KVLIBCFileRemoveLine(const char *szFile, const char *szLine);
/* Replaces every occurrence of szFind; the number replaced, 0 (0x2000), -1. */
int KVLIBCFileReplaceSubStr(const char *szFile, const char *szFind, const char *szReplace);
/* Pushes the lines (pieces of at most 1023 bytes, line ends kept); 0 or -1. */
int KVLIBCFileReadLines(const char *szFile, PKVLIBSZLIST *ppList);

/* ---- directories and small file operations ----------------------------- */

/* Pushes the entry names passing the type filter and the pattern; the count. */
int KVLIBCFileEnumDir(const char *szDir, const char *szPattern, PKVLIBSZLIST *ppList, int flags);
/* 1 when the path is (or links to) a regular file. */
int KVLIBCFileExist(const char *szPath);
/* 1 when the absolute path (not "/") is a directory. */
int KVLIBCFileCheckDir(const char *szPath);
/* 0 when the path is a regular file or was created empty, -1 otherwise. */
int KVLIBCFileTouch(const char *szPath);
int KVLIBCFileRemove(const char *szPath);
int KVLIBCFileRename(const char *szOld, const char *szNew);
int KVLIBCFileUnlink(const char *szPath);
/* szPrefix followed by "<pid>-<counter>"; 0 or -1 (0x0D00). */
int KVLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf);
/* mkstemp of szTemplate ("...XXXXXX", rewritten); a stream open for writing. */
FILE *KVLIBCFileTempfileOpen(char *szTemplate);

#ifdef __cplusplus
}
#endif
#endif
