/* Volumes: mounted file systems under the volume roots "/volume",
 * "/volumeX", "/volumeUSB" and "/volumeSATA", each followed by its number. */
#ifndef KIVO_VOLUME_H
#define KIVO_VOLUME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Volume kinds (bit values). */
#define KIVO_VOL_KIND_INTERNAL    1   /* "/volume%d" */
#define KIVO_VOL_KIND_INTERNAL_X  2   /* "/volumeX%d" */
#define KIVO_VOL_KIND_USB         4   /* "/volumeUSB%d" */
#define KIVO_VOL_KIND_SATA        8   /* "/volumeSATA%d" */

typedef struct _tag_VOL_PATH_INFO {
    int number;  /* volume number */
    int kind;    /* KIVO_VOL_KIND_* */
} VOL_PATH_INFO, *PVOL_PATH_INFO;

/* 1 with number and kind; 0 when szPath is not a volume path; -1 (0x0D00)
 * for NULL arguments. */
int KIVOVolumePathParse(const char *szPath, PVOL_PATH_INFO pInfo);

#ifdef __cplusplus
}
#endif
#endif
