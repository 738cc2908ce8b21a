/* LVM volume groups (storage pools on md arrays) and their logical volumes
 * (volumes and iSCSI LUNs): the records the space modules pass around, what
 * the LVM tools report, group paths, and removal. */
#ifndef KIVO_LVM_H
#define KIVO_LVM_H

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of LVM_LV_INFO. */
#define LVM_LV_KIND_VOLUME 1
#define LVM_LV_KIND_ISCSI  2

typedef struct _tag_LVM_LV_INFO {
    char szName[128];
    char szPath[257];        /* group path "/" name */
    char szUUID[256];
    char szMapperPath[269];  /* "/dev/mapper/<group>-<volume>" */
    char szSpacePath[1024];  /* the volume path or LUN the volume serves */
    int kind;                /* LVM_LV_KIND_* */
    unsigned long long ullSize;
    struct _tag_LVM_LV_INFO *pNext;
} LVM_LV_INFO, *PLVM_LV_INFO;

typedef struct _tag_LVM_VG_INFO {
    int references;          /* 0 or 1 for a single owner */
    char szName[64];
    char szPath[128];
    char szUUID[256];
    int designedPVCount;
    unsigned long long ullTotalSize;
    unsigned long long ullFreeSize;
    unsigned long long ullPESize;
    int blNormal;
    PKVLIBSZLIST pPVList;
    PLVM_LV_INFO pLVList;
} LVM_VG_INFO, *PLVM_VG_INFO;

typedef struct _tag_LVM_VG_SB {
    char szName[64];
    char szPath[128];
    char szUUID[256];
    unsigned long long ullSize;
    unsigned long long ullFree;
    unsigned long long ullExtentSize;
    PKVLIBSZLIST pPVList;
    PLVM_LV_INFO pLVList;
} LVM_VG_SB, *PLVM_VG_SB;

typedef struct _tag_LVM_VG_SB_LIST {
    PLVM_VG_SB pVg;
    struct _tag_LVM_VG_SB_LIST *pNext;
} LVM_VG_SB_LIST, *PLVM_VG_SB_LIST;

typedef struct _tag_LVM_PV_SB {
    char szPVPath[128];
    char szVGPath[128];  /* empty unless the group's name begins with "vg" */
    char szVGUUID[256];
    int pvCount;
} LVM_PV_SB, *PLVM_PV_SB;

typedef struct _tag_LVM_PV_SB_LIST {
    PLVM_PV_SB pPv;
    struct _tag_LVM_PV_SB_LIST *pNext;
} LVM_PV_SB_LIST, *PLVM_PV_SB_LIST;

typedef struct _tag_LVM_PATH_INFO {
    int vgNum;
    char szVGPath[128];
    char szVGName[64];
    char szLVName[257];  /* empty when the path names no volume */
} LVM_PATH_INFO, *PLVM_PATH_INFO;

typedef struct _tag_LVM_VG_SEARCH_CRITERIA {
    const char *szVGUUID;
    const char *szPVPath;
} LVM_VG_SEARCH_CRITERIA, *PLVM_VG_SEARCH_CRITERIA;

/* Records and lists. */
PLVM_VG_INFO KIVOLvmVgInfoAlloc(void);
void KIVOLvmVgInfoFree(PLVM_VG_INFO pVg);
PLVM_LV_INFO KIVOLvmLvInfoAlloc(void);
void KIVOLvmLvInfoListPush(PLVM_LV_INFO *ppHead, PLVM_LV_INFO pNode);
PLVM_LV_INFO KIVOLvmLvInfoListDup(const LVM_LV_INFO *pHead);
void KIVOLvmLvInfoListFree(PLVM_LV_INFO pHead);
PLVM_VG_SB KIVOLvmVgSbAlloc(void);
void KIVOLvmVgSbFree(PLVM_VG_SB pVg);
void KIVOLvmVgSbListFree(PLVM_VG_SB_LIST pList);
void KIVOLvmPvSbListFree(PLVM_PV_SB_LIST pList);
int KIVOLvmPvSbListPush(PLVM_PV_SB_LIST *ppList, PLVM_PV_SB pPv);
int KIVOLvmVgSbListSearch(PLVM_VG_SB_LIST pList, const LVM_VG_SEARCH_CRITERIA *pCriteria,
                          PLVM_VG_SB *ppFound);

/* Parsing. */
int KIVOLvmPathParse(const char *szPath, PLVM_PATH_INFO pInfo);
int KIVOLvmPvParseLine(const char *szLine, PLVM_PV_SB pPv);

/* Enumeration: what the LVM tools report now. */
int KIVOLvmVgSbEnum(PLVM_VG_SB_LIST *ppList);
int KIVOLvmVgSbEnumLv(const char *szVGPath, PLVM_LV_INFO *ppList);
int KIVOLvmVgSbEnumPv(const char *szVGPath, PKVLIBSZLIST *ppList);
int KIVOLvmPvSbEnum(PLVM_PV_SB_LIST *ppList);
int KIVOLvmLvUUIDGet(const char *szLVPath, char *szUUID, int cbUUID);
int KIVOLvmGetLvPath(const char *szPVPath, char *szLVPath, int cbLVPath);

/* Removal. */
int KIVOLvmLvRemove(const char *szVGPath, const char *szLVName);
int KIVOLvmPvRemove(const char *szPVPath);
int KIVOLvmVgRemove(const char *szVGPath, PKVLIBSZLIST pPVList);
void KIVOLvmRemoveDev(const char *szVGPath);
int KIVOLvmRemove(const char *szVGPath, PKVLIBSZLIST pPVList);
int KIVOLvmPvscan(void);
int KIVOLvmDiskPvRemoveAll(void);
int KIVOLvmRmLvPath(const char *szPVPath);

#ifdef __cplusplus
}
#endif
#endif
