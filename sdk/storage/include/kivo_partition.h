/* Partition geometry of a disk, read through the partitioning tool, and the
 * table of system-disk layouts the devices have shipped with. */
#ifndef KIVO_PARTITION_H
#define KIVO_PARTITION_H

#ifdef __cplusplus
extern "C" {
#endif

#define PARTITION_SECTOR_SIZE 512
#define PARTITION_TYPE_LINUX 0x83
#define PARTITION_TYPE_SWAP  0x82
#define PARTITION_TYPE_RAID  0xFD

#define PARTITION_LAYOUT_PLAIN 0 /* plain partitions */
#define PARTITION_LAYOUT_RAID  1 /* partitions that are RAID members */

#define PARTITION_NOT_FIXED 0xFFFFFFFFFFFFFFFFULL /* start or size that no layout fixes */
#define PARTITION_LAYOUT_COUNT 10

typedef struct _tag_PARTITION_GEOMETRY {
    unsigned long long ullStart; /* first sector */
    unsigned long long ullSize;  /* sectors */
    int type;                    /* partition type id */
} PARTITION_GEOMETRY, *PPARTITION_GEOMETRY;

typedef struct _tag_PARTITION_LAYOUT {
    int layoutId;
    int kind;                       /* PARTITION_LAYOUT_PLAIN or PARTITION_LAYOUT_RAID */
    unsigned long long rgullCount[3];
    PARTITION_GEOMETRY rgPart[3];   /* partitions 1, 2 and 3 */
} PARTITION_LAYOUT, *PPARTITION_LAYOUT;

/* The known layouts, in table order. */
extern const PARTITION_LAYOUT g_rgKivoPartitionLayouts[PARTITION_LAYOUT_COUNT];

/* Size in sectors of partition iPartNum (from 1) of szDisk (a name or a
 * "/dev/" path); all ones when it cannot be told. The outs are written only
 * on success; either may be NULL. */
unsigned long long RCPartitionConfigs(int iPartNum, const char *szDisk,
                                      unsigned long long *pullStart, int *pType);

/* 1 when partitions 1 and 2 of szDisk equal those of a known layout of that
 * kind (its id stored in *pLayoutId when not NULL), else 0. */
int KIVOPartitionCheckLayout(const char *szDisk, int kind, int *pLayoutId);

/* Index of the first layout row with that id (0 means 7) and kind, or -1. */
int KIVOPartitionLayoutIndexGet(int layoutId, int kind);

#ifdef __cplusplus
}
#endif
#endif
