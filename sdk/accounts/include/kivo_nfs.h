/* NFS export rules of share paths in "/etc/exports" and, where the board
 * supports the share map, "/etc/exports_map": read, replaced, removed and
 * moved with a share. Files are parsed here in the exports(5) syntax and
 * always rewritten whole, under the exports lock. */
#ifndef KIVO_NFS_H
#define KIVO_NFS_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_NFS_EXPORTS     "/etc/exports"
#define SZF_NFS_EXPORTS_MAP "/etc/exports_map"

#define KIVO_NFS_PATH_SIZE   508
#define KIVO_NFS_CLIENT_SIZE 1024

/* privilege */
#define KIVO_NFS_RO 0
#define KIVO_NFS_RW 1
/* squash: root squashed to anonuid 1024 or 1025 (anongid 100) */
#define KIVO_NFS_NO_SQUASH    0
#define KIVO_NFS_SQUASH_1024  1
#define KIVO_NFS_SQUASH_1025  2

/* Export flags of an entry, as the kernel and nfs-utils number them. */
#define KIVO_NFSEXP_READONLY     0x0001
#define KIVO_NFSEXP_INSECURE     0x0002
#define KIVO_NFSEXP_ROOTSQUASH   0x0004
#define KIVO_NFSEXP_ALLSQUASH    0x0008
#define KIVO_NFSEXP_ASYNC        0x0010
#define KIVO_NFSEXP_NOHIDE       0x0200
#define KIVO_NFSEXP_NOSUBTREE    0x0400
#define KIVO_NFSEXP_NOAUTHNLM    0x0800  /* insecure_locks */
#define KIVO_NFSEXP_FSID         0x2000
#define KIVO_NFSEXP_CROSSMOUNT   0x4000
#define KIVO_NFSEXP_NOACL        0x8000

typedef struct _tag_KIVONFSRULEENTRY {
    char szClient[KIVO_NFS_CLIENT_SIZE]; /* host, network or wildcard */
    int privilege;                       /* KIVO_NFS_RO or KIVO_NFS_RW */
    int squash;                          /* KIVO_NFS_*SQUASH* */
    int sync;                            /* 0 async, 1 sync */
    struct _tag_KIVONFSRULEENTRY *pNext;
} KIVONFSRULEENTRY, *PKIVONFSRULEENTRY;

typedef struct _tag_KIVONFSRULE {
    char szPath[KIVO_NFS_PATH_SIZE];
    PKIVONFSRULEENTRY head;
} KIVONFSRULE, *PKIVONFSRULE;

/* 1 with *ppRule (the path's clients, last in the file first), 0 when the
 * path has none, -1. */
int KIVONFSRuleGet(const char *szExportsFile, const char *szPath, PKIVONFSRULE *ppRule);
/* Rewrites the file without any entry of the path (any letter case) and,
 * with a rule, with the rule's line at the end. 0 or -1. */
int KIVONFSRuleSet(const char *szExportsFile, const char *szPath, const KIVONFSRULE *pRule);
int KIVONFSRuleDelete(const char *szExportsFile, const char *szPath);
/* Moves the rules of a share's old path to its new one in "/etc/exports" and,
 * where the map is supported, in "/etc/exports_map". 0 or -1. */
int KIVONFSRuleChangePath(const char *szExportsFile, const char *szOldPath, const char *szNewPath);
void KIVONFSRuleFree(PKIVONFSRULE pRule);
/* 1 when the board supports the share map; stays 1 once it said so. */
int KIVOShareMapIsSupported(void);

#ifdef __cplusplus
}
#endif
#endif
