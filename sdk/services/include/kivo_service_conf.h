/* Service definition files and the PHP settings of the user web server. */
#ifndef KIVO_SERVICE_CONF_H
#define KIVO_SERVICE_CONF_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZD_SERVICES_SYSTEM   "/usr/kivo/etc/services.d"
#define SZD_SERVICES_LOCAL    "/usr/local/etc/services.d"
#define SZF_PHP_EXTENSION     "/usr/kivo/etc/php/extension.ini"
#define SZF_PHP_USER_SETTING  "/usr/kivo/etc/php/user-setting.ini"

#define KIVO_SERVICE_CONF_SYSTEM 1
#define KIVO_SERVICE_CONF_LOCAL  2

/* KIVOServiceConfFileVerify: a file of that name is installed already. */
#define ERR_SERVICE_CONF_EXISTS 0xC000

/* Copies the definition file into the system (1) or local (2) folder,
 * overwriting an installed one. 0 / -1. */
int KIVOServiceConfInstall(const char *szFile, int kind);
/* 0 when szFile is a regular file and szDir holds no regular file of its base
 * name; -1 with 0x0700 (no source), 0xC000 (installed) or 0x0D00. */
int KIVOServiceConfFileVerify(const char *szFile, const char *szDir);
/* Switches the extension's line of the list on or off. 0 / -1. */
int KIVOServicePhpExtensionSet(const char *szExtension, int enable);
/* Adds the folder to the front of open_basedir or removes it. 0; -1 only for
 * a missing (or unusable) folder (0x0D00). */
int KIVOServicePhpOpenBasedirSet(const char *szDir, int add);

#ifdef __cplusplus
}
#endif
#endif
