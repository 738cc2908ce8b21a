/* LDAP client settings the library reads ("/usr/kivo/etc/nslcd.conf": search
 * base and login suffix), domain names of distinguished names, and the
 * sources of the name service in "/etc/nsswitch.conf". */
#ifndef KIVO_LDAP_H
#define KIVO_LDAP_H

#include "kvlib_szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_NSLCD_CONF             "/usr/kivo/etc/nslcd.conf"
#define SZF_NSSWITCH_CONF          "/etc/nsswitch.conf"
#define SZF_NSSWITCH_CONF_DEFAULTS "/etc.defaults/nsswitch.conf"

/* The rest of the first line beginning with szKey, blanks after the key
 * skipped, cut to cbVal: 1 found, 0 no such line, -1 error (0x0D00). */
int KIVOLDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal, int cbVal);
/* "base" of nslcd.conf: 0, or -1 when missing or on error. */
int KIVOLDAPBaseDNGet(char *szBaseDN, int cb);
/* "login_suffix", else the base DN's domain name. 0 or -1. */
int KIVOLDAPLoginSuffixGet(char *szLoginSuffix, int cb);
/* The base DN's domain name. 0 or -1. */
int KIVOLDAPDomainNameGet(char *szDomainName, int cb);
/* The "dc" values of a DN joined with '.', lower case: 0, or -1 (0x4000 none,
 * 0xBF00 too long, 0x0200 no memory). */
int KIVOLDAPDNDomainName(const char *szDN, char *szDomainName, int cbDomainName);
/* The first "dc" value, lower case. 0 or -1 (0x4000). */
int KIVOLDAPDNDomainComponent(const char *szDN, char *szDomainComponent, int cb);
/* Pushes the DN's relative names into *ppList; their number, or -1. */
int KIVOLDAPRDNListExtract(const char *szDN, PKVLIBSZLIST *ppList);
/* Splits "attr=value" at its first '='; either output may be NULL. 0 or -1 (0x4000). */
int KIVOLDAPRDNPairExtract(const char *szRDN, char *szAttr, int cbAttr, char *szVal, int cbVal);
/* Adds (bAdd 1) or removes (0) a source on a database's nsswitch.conf line. 0 or -1. */
int KIVOLDAPNssSet(const char *szDatabase, const char *szService, int bAdd);

#ifdef __cplusplus
}
#endif
#endif
