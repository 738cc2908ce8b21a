/* Device settings: "/etc/kivoinfo.conf" (key="value" lines shared by many
 * processes) and the factory defaults and model capabilities in
 * "/etc.defaults/kivoinfo.conf". */
#ifndef KVLIB_SETTINGS_H
#define KVLIB_SETTINGS_H

#ifdef __cplusplus
extern "C" {
#endif

#define KVLIB_SZF_KIVOINFO          "/etc/kivoinfo.conf"
#define KVLIB_SZF_KIVOINFO_DEFAULTS "/etc.defaults/kivoinfo.conf"
/* Pair format of the settings file. */
#define KVLIB_SZ_KIVOINFO_FORMAT    "%s=\"%s\"\n"

/* Sets one key of "/etc/kivoinfo.conf" (value between double quotes, the line
 * keeps its place) under the exclusive settings lock (5 s). 0 or -1. */
int KVLIBCINFOSetKeyValue(const char *szKey, const char *szValue);

/* "maxdisks" of the defaults file as a number; 0 (logged) when it cannot be read. */
int KVLIBCConfMaxDisksGet(void);

/* 1 when szKey of the defaults file reads "yes" in any letter case, else 0. */
int KVLIBCConfIsSupport(const char *szKey);

/* 1 when "/bin/get_key_value" answers "yes" for "supportraid", else 0. */
int KVLIBCConfSupportRaid(void);

/* Converter index of the configured code page ("codepage_mediaservice" for kind
 * 4, else "codepage"; kinds as the code-page parser takes them) in *pIndex. 0 or -1. */
int KVLIBCConfCodePageGet(int kind, int *pIndex);

#ifdef __cplusplus
}
#endif
#endif
