/* Firewall rule files under /etc/firewall (one ini file per profile). */
#ifndef KIVO_FIREWALL_H
#define KIVO_FIREWALL_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_FIREWALL "/etc/firewall"

/* Removes the service name from the "SYS:" service lists of every rule of
 * every file; a rule left with none is deleted. 0 / -1. */
int KIVOFirewallServRemoveRec(const char *szService);

#ifdef __cplusplus
}
#endif
#endif
