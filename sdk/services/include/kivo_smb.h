/* What the service control asks about the SMB service: whether it is switched
 * on, and the web file manager's cached share lists of domain users that a
 * restart of the service makes stale. */
#ifndef KIVO_SMB_H
#define KIVO_SMB_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_WEBFM_DIR            "/tmp/webfm"
#define SZ_WEBFM_DOMAIN_SHARE    "webfm.domain.validshare"

/* 1 when "runsamba" of "/etc/kivoinfo.conf" is "yes" in any letter case, else
 * 0 (also when the settings lock cannot be had within 10 seconds). */
int KIVOWinIsRunSamba(void);

/* Removes every entry of "/tmp/webfm" whose name holds
 * "webfm.domain.validshare". 0, or -1 when the folder cannot be opened. */
int KIVOWinDomainShareCacheRemove(void);

#ifdef __cplusplus
}
#endif
#endif
