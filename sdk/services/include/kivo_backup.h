/* The backup module: backup-set files, the utilities backups and restores
 * share, the working list of a share, and moving a share's data. */
#ifndef KIVO_BACKUP_H
#define KIVO_BACKUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- utilities ------------------------------------------------------------- */

/* The DOS archive attribute marks what changed since the last backup;
 * these clear it. 0, or -1 (0x0D00 NULL, 0x0900 cannot be opened). */
int KIVOBackupCleanDirArchiveBit(const char *szDir);
int KIVOBackupCleanFileArchiveBit(const char *szFile);

#ifdef __cplusplus
}
#endif
#endif
