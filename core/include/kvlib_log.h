/* Event logs: ring-buffer files of numbered event records under /var/log, one
 * per log class, their size limits from "/etc/kivolog.conf", the export of a
 * log as text in a language, and the forwarding of new events to the local
 * syslog daemon's stream socket for a remote server.
 *
 * A log file is a 16-byte header ("KIVO", unused, head, tail) followed by
 * length-prefixed records; every integer is in the host's byte order. Writers
 * in different processes serialise through an exclusive flock on the file;
 * the size cut takes the same lock and replaces the file by rename.
 *
 * The record's user is named by the caller: the accounts library's
 * KIVOLogSet1, the writer the system calls, resolves it and calls
 * KIVOLogSet1User. */
#ifndef KVLIB_LOG_H
#define KVLIB_LOG_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _tag_KIVOLOGCLASS {
    KIVO_LOG_CLASS_SYSTEM = 1,
    KIVO_LOG_CLASS_MANAGEMENT = 2,     /* written into the system file */
    KIVO_LOG_CLASS_CONNECTION = 3,
    KIVO_LOG_CLASS_CURRENT_CONN = 4,   /* has no file */
    KIVO_LOG_CLASS_BACKUP = 5,
    KIVO_LOG_CLASS_USBCOPY = 6,
    KIVO_LOG_CLASS_NETBKP = 7,
    KIVO_LOG_CLASS_SURVEILLANCE = 8
} KIVOLOGCLASS;

#define KIVO_LOG_LEVEL_INFO 1
#define KIVO_LOG_LEVEL_WARN 2
#define KIVO_LOG_LEVEL_ERR  3

#define SZF_KIVO_LOG_CONF       "/etc/kivolog.conf"
#define SZF_KIVO_SYSLOG_CONF    "/etc/kivosyslog.conf"
#define SZF_KIVO_SYSLOG_SOCKET  "/var/run/syslog"
#define SZ_KIVO_LOG_TEXTS_DIR   "/usr/kivo/kivosdk/texts/"

#define KIVO_LOG_MAGIC          "KIVO"
#define KIVO_LOG_HEADER_SIZE    16
#define KIVO_LOG_RECORD_FIELDS  24      /* fixed fields of a record, cbTotal included */
#define KIVO_LOG_RECORD_MAX     65535
#define KIVO_LOG_SIZE_DEFAULT   65536
#define KIVO_LOG_SIZE_SYSTEM    131072  /* system file when its size key is absent */
#define KIVO_LOG_SYSLOG_FRAME   1024    /* bytes of every forwarded message */

/* The header as it lies at offset 0 (read and written field by field). */
typedef struct _tag_KIVOLOGHEADER {
    char szMagic[4];
    uint32_t reserved;
    int32_t head;  /* offset of the oldest record */
    int32_t tail;  /* offset just after the newest record */
} KIVOLOGHEADER, *PKIVOLOGHEADER;

/* The fixed fields of a record; the texts source, user and the four
 * arguments follow back to back, without terminators. */
typedef struct _tag_KIVOLOGRECORD {
    uint16_t cbTotal;  /* the whole record, this field included; 0 marks a wrap */
    uint16_t level;
    uint32_t time;
    uint16_t cbSource;
    uint16_t cbUser;
    uint32_t eventId;
    uint16_t cbArg[4];
} KIVOLOGRECORD, *PKIVOLOGRECORD;

/* ---- writing ----------------------------------------------------------- */

/* Records one event with szUser as its user (NULL: empty): the class's size
 * limit and cut, the record appended to the class's file (classes 1 and 2 to
 * the system file), then the forwarding when it is enabled. NULL arguments are
 * stored empty, empty ones as one space. 0, or -1 (0x0D00 for class 4 or a
 * class outside 1 to 8). */
int KIVOLogSet1User(int logClass, int level, unsigned int eventId, const char *szUser,
                    const char *szArg1, const char *szArg2, const char *szArg3,
                    const char *szArg4);

/* The writer proper, with the process's size limit. A record that is longer
 * than 65535 bytes or than the ring (limit - 18) is refused (0x0D00) before the
 * file is touched. A header whose head or tail lies outside 16 to the file's
 * size, or a record shorter than its fields inside a run, is taken as damage:
 * the log starts afresh and the event is written. 0 or -1. */
int KIVOLogRecordAppend(const char *szPath, const char *szUser, int level, unsigned int eventId,
                        const char *szArg1, const char *szArg2, const char *szArg3,
                        const char *szArg4);
/* Allocates a record (free with free()); its length, or 0 (0x0200 no memory,
 * 0x0D00 longer than 65535 bytes). The source is the program's short name. */
int KIVOLogRecordBuild(void **ppRecord, const char *szUser, int level, unsigned int eventId,
                       const char *szArg1, const char *szArg2, const char *szArg3,
                       const char *szArg4);

/* The class's path from the configuration (values of 32 bytes or more count
 * as absent), else its default. 0, or -1 (0x0D00 bad arguments, class 4 or
 * outside 1 to 8; 0x0100 the path does not fit). */
int KIVOLogFilePathGet(int logClass, char *szPath, int cbPath);
/* Creates "/etc/kivolog.conf" with every class's path and size 65536. */
int KIVOLogConfCreate(void);

/* Cuts the class's default file to at most cbMax bytes by dropping its oldest
 * records, under the file's exclusive lock. A missing file gives 0; class 4
 * and classes outside 1 to 8 give -1 (0x0D00). */
int KIVOLogChangeSize(int cbMax, int logClass);
/* The cut of one file: 0 (also when it is not larger than cbMax) or -1. */
int KIVOLogFileCut(const char *szPath, int cbMax);

/* ---- header and byte routines ------------------------------------------ */

/* 4 when the magic is there, 12 after writing a fresh header, -1. */
int KIVOLogHeaderCheck(int fd);
int KIVOLogHeadGet(int fd);
int KIVOLogTailGet(int fd);
/* Writes head, then fsyncs: 4 or -1. */
int KIVOLogHeadSet(int fd, int head);
/* Fsyncs, then writes tail: 4 or -1. The record is on disk before the tail
 * can point past it. */
int KIVOLogTailSet(int fd, int tail);
int KIVOLogReadByte(int fd, void *p, int cb);
int KIVOLogWriteByte(int fd, const void *p, int cb);
int KIVOLogFilePosGet(int fd);

/* ---- export ------------------------------------------------------------ */

/* The class's log as text into szOutFile ("./output" when NULL) in szLang
 * ("enu" when NULL); then drops the event-text cache. 0 or -1. */
int KIVOLogExport(int logClass, const char *szOutFile, const char *szLang);
/* One line per record, oldest first, under the log's exclusive lock; a
 * damaged record ends the reading and the tail is moved to it. 0 or -1. */
int KIVOLogFileExport(const char *szLogPath, const char *szOutFile, const char *szLang);
/* Prints one record (its cbRecord bytes after cbTotal) as
 * "level\tlevel text\ttime\tsource\tuser\tevent text\n". 0. */
int KIVOLogRecordPrint(FILE *out, const void *pRecord, const char *szLang, int cbRecord);
/* Level text of the language (cut to 11 bytes) or "Unknown"; one
 * process-wide buffer that the next call overwrites. */
const char *KIVOLogLevelText(int level, const char *szLang);
/* Local time as "%Y/%m/%d %H:%M:%S"; one process-wide buffer. */
const char *KIVOLogTimeText(time_t t);

/* ---- event texts and forwarding ---------------------------------------- */

/* The event's text in szLang with the arguments placed, in a new heap block
 * the caller frees; NULL when there is none (0x0D00 for a language that is
 * not one of the device's codes). Texts are cached for the process, keyed by
 * the event alone, until an export drops them. */
char *KIVOLogEventTextGet(unsigned int eventId, const char *szLang, const char *szArg1,
                          const char *szArg2, const char *szArg3, const char *szArg4);
/* 1 when "server_enable" of "/etc/kivosyslog.conf" is "yes", else 0. */
int KIVOLogRemoteEnabled(void);
/* Sends one 1024-byte message to "/var/run/syslog". 0 or -1. */
int KIVOLogSyslogSend(int logClass, int level, const char *szText);
/* Formats "<PRI>time tag text" into 1024 zero-filled bytes and sends them all. */
int KIVOLogSyslogSocketWrite(int fd, int severity, const char *szTime, const char *szTag,
                             const char *szText);
/* 6, 4, 3 for levels 1, 2, 3; -1 for any other level. */
int KIVOLogSyslogSeverity(int level);
/* 0, or -1 for a class without a tag (the buffer left as it was). */
int KIVOLogSyslogTagGet(int logClass, char *szTag, int cbTag);
/* Local time as "%Y-%m-%dT%H:%M:%S". 0. */
int KIVOLogSyslogTimeFormat(time_t t, char *szTime, int cbTime);

#ifdef __cplusplus
}
#endif
#endif
