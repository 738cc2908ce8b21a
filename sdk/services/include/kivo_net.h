/* Network ports of the device: the interfaces and their addresses, host name
 * and gateway, link state and MTU, bonds of ports, name resolution and the
 * connection test, and the resolver file. */
#ifndef KIVO_NET_H
#define KIVO_NET_H

#include <stdint.h>

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the network operations (beside the core's). */
#define ERR_NET_BAD_ADDRESS       0x1000 /* not a usable address text */
#define ERR_NET_SLAVE_EXISTS      0xBB00 /* the port is already a slave of the bond */
#define ERR_NET_NO_SUCH_INTERFACE 0xBC00 /* not listed, or no bonding report */
#define ERR_NET_TOO_MANY_SLAVES   0xBD00 /* a bond holds at most 32 ports */

#define KIVO_NET_IFNAME_MAX 16
#define KIVO_NET_MAX_IF     32

/* ---- interfaces and addresses ------------------------------------------- */

/* One listed interface. */
typedef struct _tag_KIVONETIFINFO {
    char szName[16];
    unsigned char MAC[6];    /* zero when it cannot be read */
    char szAddr[70];         /* current IPv4 address, dotted; "" when none */
    int linkState;           /* 2 when running (IFF_RUNNING), else 0 */
    int flags;               /* interface flags, 16 bits sign-extended */
    char reserved[12];       /* not filled by the listing */
    char szNetmask[20];      /* current netmask, dotted */
} KIVONETIFINFO, *PKIVONETIFINFO;

/* One card as KIVONetGetCard1 describes it. */
typedef struct _tag_KIVONETINFO {
    int mode;                /* 0 DHCP, 1 static */
    int linkUp;              /* 1 when running */
    char szName[16];
    unsigned char MAC[6];
    char szAddr[20];         /* configured address (interface file) */
    char szNetmask[20];      /* configured netmask */
} KIVONETINFO, *PKIVONETINFO;

/* Listing types: 1 physical ports and bond slaves, 2 bonds, VLANs and plain
 * ports, 3 (or any value but 0 and 4) everything that is up. */
#define KIVO_NET_LIST_PHYSICAL 1
#define KIVO_NET_LIST_LOGICAL  2
#define KIVO_NET_LIST_ALL      3

/* Interfaces that are up, sorted by name; pInfo NULL only counts. */
int KVLIBNetGetInterfaceInfo(PKIVONETIFINFO pInfo, int max, int type);
/* The card of the logical view at index, or the one configured with szAddr:
 * 1 found, 0 none, -1 error. */
int KIVONetGetCard1(int index, const char *szAddr, PKIVONETINFO pInfo);
/* Mode, address and netmask from the interface's configuration file. */
int KIVONetGetIfIpConfig(const char *szIfName, PKIVONETINFO pInfo);
/* Configured address: 1 read, 0 not in the logical view (buffer cleared), -1. */
int KIVOLnxGetIP(const char *szIfName, char *szBuf, int cbBuf);
/* 1 when the interface's BOOTPROTO is "dhcp"; a file without it gets "static". */
int BlKIVOLnxIsDHCP(const char *szIfName);
/* 1 when the listing of that type holds the interface. */
int KIVONetIsDevTypeMatch(const char *szIfName, int type);
/* 1 when the logical view is "bond0" alone. */
int KIVONetIsBonding(void);
/* Current address and netmask in network byte order; 1 when both were read. */
int KIVONetGetIfAddrAndMask(const char *szIfName, uint32_t *pAddr, uint32_t *pMask);
/* Host name up to its first '.' into 64 bytes: 1, 0 when empty, -1. */
int KIVOLnxGetHostname(char *szBuf);
/* Default gateway as dotted text ("" when none): 0 or -1. */
int KIVONetDefaultGatewayGet(char *szBuf, int cbBuf);
/* 1 for a usable IPv4 host address (numbers as strtol base 0 reads them). */
int KIVONetIsIPAddr(const char *szIP);
/* Parts read from "a.b.c.d"; 4 when the text is exactly four numbers. */
int KIVONetSepIP(const char *szIP, int values[4]);

/* ---- link state and MTU ------------------------------------------------- */

typedef struct _tag_KIVOETHINFO {
    int speed;  /* 10, 100, 1000 or 10000 Mbit/s; -1 any other value */
    int duplex; /* 0 half, 1 full, -1 other */
    int MTU;    /* -1 when it cannot be read */
} KIVOETHINFO, *PKIVOETHINFO;

int KIVONetGetEthInfo(PKIVOETHINFO pInfo, const char *szIfName);
/* The live MTU; 0 when the kernel refuses the query; -1 on error. */
int KIVONetGetMtuSetting(const char *szIfName);
int KIVONetSetMtuEth(const char *szMtu, const char *szIfName);
/* Stores "<ifname>_mtu" in /etc/kivoinfo.conf under the kivoinfo lock. */
int KIVONetConfSetMtuValue(const char *szMtu, const char *szIfName);
/* Applies the MTU on gigabit links and stores it in every case. */
int KIVONetSetMtuValue(const char *szMtu, const char *szIfName);

/* ---- bonding ------------------------------------------------------------ */

#define KIVO_NET_BOND_NONE          0
#define KIVO_NET_BOND_8023AD        1
#define KIVO_NET_BOND_ALB           2
#define KIVO_NET_BOND_ACTIVE_BACKUP 3
#define KIVO_NET_BOND_MAX_SLAVES    32

typedef struct _tag_KIVOLINKAGGRINFO {
    char szName[16];
    int mode;         /* KIVO_NET_BOND_*; 4 and above invalid */
    int noPartner;    /* 802.3ad only: 1 when no link partner answered */
    int slaveCount;
    char slaves[KIVO_NET_BOND_MAX_SLAVES][16]; /* sorted by strcmp */
} KIVOLINKAGGRINFO, *PKIVOLINKAGGRINFO;

/* Slaves, mode and partner state of the bond from the kernel. 0 or -1. */
int KIVONetLinkAggrGet(const char *szBond, PKIVOLINKAGGRINFO pInfo);
/* Pushes the bond's slave names; their number, or -1. */
int KIVONetLinkAggrPhyGet(PKIVOLINKAGGRINFO pInfo, PKVLIBSZLIST *ppList);
/* Adds a port to the record, kept sorted (0xBB00 present, 0xBD00 full). */
int KIVONetLinkAggrOptSlaveAdd(PKIVOLINKAGGRINFO pInfo, const char *szPort);
/* Creates, changes or (mode 0) dissolves the bond, restarting the network. */
int KIVONetLinkAggrSet(PKIVOLINKAGGRINFO pWanted);
/* Rewrites one port's interface file as enslaved to szBond or released. */
int KIVONetLinkAggrConfSetSlave(const char *szPort, int bEnslave, const char *szBond);
/* Dissolves the bond's files: the first port takes over its address. */
int KIVONetLinkAggrConfDel(PKIVOLINKAGGRINFO pInfo);

/* ---- name resolution and connection test -------------------------------- */

typedef struct _tag_KIVONETADDR {
    char szAddr[46]; /* dotted IPv4 or IPv6 text */
    int family;      /* 2 IPv4, 10 IPv6 */
} KIVONETADDR, *PKIVONETADDR;

/* Addresses of the host (NetBIOS names too); with bCountAll results beyond
 * max are counted. */
int KIVONetHostResolve(const char *szHost, PKIVONETADDR pAddrs, int max, int bCountAll);
/* 1 when a TCP connection to the port could be made within the time limit. */
int KIVONetIsConnected(const char *szHost, int port, int timeoutSec);

/* ---- resolver file ------------------------------------------------------ */

/* 1 when the text is an IPv4 or IPv6 address. */
int checkDNSIp(const char *szIP);
/* Makes the device use this one DNS server (static mode). 0 or -1. */
int KIVONetDnsSet(const char *szDNS);
/* Stores "dns_mode" ("static" or "auto") and updates the resolver file. */
int KIVONetDnsModeSet(const char *szMode);
/* Brings /etc/resolv.conf in line with the mode. 0 or -1. */
int KIVONetDnsUpdate(void);

#ifdef __cplusplus
}
#endif
#endif
