/* Link state and MTU of the network ports. */
#ifndef KIVO_NET_H
#define KIVO_NET_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_KIVOETHINFO {
    int speed;  /* 10, 100, 1000 or 10000 Mbit/s; -1 any other value */
    int duplex; /* 0 half, 1 full, -1 other */
    int MTU;    /* -1 when it cannot be read */
} KIVOETHINFO, *PKIVOETHINFO;

#define KIVO_NET_IFNAME_MAX 16

int KIVONetGetEthInfo(PKIVOETHINFO pInfo, const char *szIfName);
/* The live MTU; 0 when the kernel refuses the query; -1 on error. */
int KIVONetGetMtuSetting(const char *szIfName);
int KIVONetSetMtuEth(const char *szMtu, const char *szIfName);
/* Stores "<ifname>_mtu" in /etc/kivoinfo.conf under the kivoinfo lock. */
int KIVONetConfSetMtuValue(const char *szMtu, const char *szIfName);
/* Applies the MTU on gigabit links and stores it in every case. */
int KIVONetSetMtuValue(const char *szMtu, const char *szIfName);

#ifdef __cplusplus
}
#endif
#endif
