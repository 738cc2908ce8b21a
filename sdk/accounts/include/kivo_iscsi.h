/* The iSCSI target service's configuration: four section files of targets,
 * LUNs, mappings of LUNs to targets and access rules of initiators, each
 * changed under its own space action lock, and their loader into linked
 * lists. */
#ifndef KIVO_ISCSI_H
#define KIVO_ISCSI_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_ISCSI_CONF    "/usr/kivo/etc"
#define SZF_ISCSI_TARGET  "/usr/kivo/etc/iscsi_target.conf"
#define SZF_ISCSI_LUN     "/usr/kivo/etc/iscsi_lun.conf"
#define SZF_ISCSI_MAPPING "/usr/kivo/etc/iscsi_mapping.conf"
#define SZF_ISCSI_ACL     "/usr/kivo/etc/iscsi_acl.conf"

/* The default access list: every initiator not named by its own entry. */
#define SZ_ISCSI_DEFAULT_ACL "iqn.2000-01.com.kivo:default.acl"

#define KIVO_ISCSI_TID_MAX       256
#define KIVO_ISCSI_LID_MAX       1024
#define KIVO_ISCSI_LUN_MAX       255
#define KIVO_ISCSI_AUTHORITY_MAX 3

/* Authentication modes. */
#define KIVO_ISCSI_AUTH_NONE        0
#define KIVO_ISCSI_AUTH_CHAP        1
#define KIVO_ISCSI_AUTH_MUTUAL_CHAP 2

/* LUN kinds. */
#define KIVO_ISCSI_LUN_FILE  1   /* an image file below "/volume" */
#define KIVO_ISCSI_LUN_BLOCK 2   /* a block device below "/dev" */

/* Link of a circular doubly linked list; an empty list's head points to itself. */
typedef struct _tag_KIVOISCSILIST {
    struct _tag_KIVOISCSILIST *next;
    struct _tag_KIVOISCSILIST *prev;
} KIVOISCSILIST, *PKIVOISCSILIST;

typedef struct _tag_KIVOISCSITARGET {
    int tid;
    int enabled;
    int enabledAsLoaded;   /* "enabled" as the loader read it; not written */
    int hdr_chksum;        /* header digest */
    int data_chksum;       /* data digest */
    int bkp_obj;
    char name[256];
    char iqn[256];
    int recv_seg_bytes;
    int send_seg_bytes;
    int max_sessions;
    int auth;              /* KIVO_ISCSI_AUTH_* */
    char username[64];
    char password[64];
    char mutual_username[64];
    char mutual_password[64];
    KIVOISCSILIST list;
} KIVOISCSITARGET, *PKIVOISCSITARGET;

typedef struct _tag_KIVOISCSILUN {
    int lid;
    int pre_alloc;         /* space allocated in advance */
    int bkp_obj;
    int vaai_support;
    unsigned long long bytes;
    char name[256];
    char rootpath[4095];   /* backing store: "/dev..." or "/volume..." */
    int lunType;           /* KIVO_ISCSI_LUN_*, from the root path */
    KIVOISCSILIST list;
} KIVOISCSILUN, *PKIVOISCSILUN;

typedef struct _tag_KIVOISCSIMAPPING {
    int lun;               /* the LUN number the target shows */
    int lid;
    int tid;
    PKIVOISCSILUN pLun;       /* set by the loader, NULL when there is none */
    PKIVOISCSITARGET pTarget;
    KIVOISCSILIST list;
} KIVOISCSIMAPPING, *PKIVOISCSIMAPPING;

/* Caller-owned, zeroed before its first use. */
typedef struct _tag_KIVOISCSICONF {
    int nLun;
    int nTarget;
    int nMapping;
    KIVOISCSILIST luns;
    KIVOISCSILIST targets;
    KIVOISCSILIST mappings;
} KIVOISCSICONF, *PKIVOISCSICONF;

/* Loader flags. */
#define KIVO_ISCSI_LOAD_TARGET     0x1000
#define KIVO_ISCSI_LOAD_LUN        0x2000
#define KIVO_ISCSI_LOAD_MAPPING    0x4000
#define KIVO_ISCSI_FILTER_TID      0x0001  /* targets and mappings: tid */
#define KIVO_ISCSI_FILTER_ROOTPATH 0x0002  /* LUNs: rootpath */
#define KIVO_ISCSI_FILTER_NAME     0x0004  /* targets: name */
#define KIVO_ISCSI_FILTER_IQN      0x0008  /* targets: iqn */
#define KIVO_ISCSI_FILTER_LUN_NAME 0x0010  /* LUNs: name */
#define KIVO_ISCSI_FILTER_LID      0x0020  /* LUNs and mappings: lid */
#define KIVO_ISCSI_FILTER_LUN      0x0040  /* mappings: lun */
#define KIVO_ISCSI_FILTER_LIDS     0x0080  /* LUNs: lid in the array */
#define KIVO_ISCSI_FILTER_TIDS     0x0100  /* targets: tid in the array */
#define KIVO_ISCSI_FILTER_MAPPED   0x0200  /* keep only mapped LUNs and targets, complete mappings */
#define KIVO_ISCSI_FILTER_BACKUP   0x0400  /* also backup objects */

typedef struct _tag_KIVOISCSIFILTER {
    int flags;
    int tid;
    int lid;
    int lun;
    const char *szRootpath;
    const char *szTargetName;
    const char *szLunName;
    const char *szIqn;
    const int *pTids;
    const int *pLids;
    int nTids;
    int nLids;
} KIVOISCSIFILTER, *PKIVOISCSIFILTER;

/* Writers: 0 or -1 (0x0D00 bad arguments, the space lock's code, 0x8100 the
 * file could not be changed). */
int KIVOISCSIConfTargetAdd(const KIVOISCSITARGET *pTarget);
int KIVOISCSIConfTargetRemove(const KIVOISCSITARGET *pTarget);
int KIVOISCSIConfLunAdd(const KIVOISCSILUN *pLun);
int KIVOISCSIConfLunRemove(const KIVOISCSILUN *pLun);
int KIVOISCSIConfMappingAdd(unsigned int tid, unsigned int lid, unsigned int lun);
int KIVOISCSIConfAclAdd(unsigned int tid, const char *szInitiator, unsigned int authority);
int KIVOISCSIConfAclRemove(unsigned int tid, const char *szInitiator);
int KIVOISCSIConfTargetAclsRemove(unsigned int tid);

/* Makes the writers and the loader work on the four files of that name in
 * szDir (NULL: in SZD_ISCSI_CONF again), for a caller that builds a whole
 * configuration aside and puts it in place itself. 0, or -1 with 0x0D00 for
 * a path that is not absolute. */
int KIVOISCSIConfDirSet(const char *szDir);

/* Loader. On failure the configuration is freed first. */
int KIVOISCSIConfGet(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf);
void KIVOISCSIConfFree(PKIVOISCSICONF pConf);
int KIVOISCSIConfFilter(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf);
/* The number of targets named szName, or -1. */
int KIVOISCSITargetNameExists(const char *szName);

#ifdef __cplusplus
}
#endif
#endif
