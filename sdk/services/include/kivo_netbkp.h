/* The network-backup server account: the rsync daemon's secrets and its
 * "auth users" list, and the backup daemons' switch. */
#ifndef KIVO_NETBKP_H
#define KIVO_NETBKP_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_RSYNCD_SECRETS "/etc/rsyncd.secrets"
#define SZF_RSYNCD_CONF    "/etc/rsyncd.conf"
#define SZF_RSYNCD_SCRIPT  "/usr/kivo/etc/rc.d/S84rsyncd.sh"
#define SZF_NETBKPD_SCRIPT "/usr/kivo/etc/rc.d/S85kivonetbkpd.sh"
#define SZF_SSHD_SCRIPT    "/usr/kivo/etc/rc.d/S95sshd.sh"

#define KIVO_NETBKP_SALT   "zefa"

#define KIVO_NETBKP_STOP   1
#define KIVO_NETBKP_START  2

#define KIVO_NETBKP_OP_ADD    1
#define KIVO_NETBKP_OP_MODIFY 2
#define KIVO_NETBKP_OP_REMOVE 3

/* The DES crypt hash of the password with the fixed salt; cb > 0. 0 / -1. */
int KIVONetBkpCryptPass(const char *szPlain, char *szOut, int cb);
/* The secret of an account ("admin" is stored as "root"). 0 / -1. */
int KIVONetBackupGetServerPasswd(const char *szName, char *szOut, int cb);
/* 1 for root, admin and rsync in any case; else 0. */
int KIVONetBkpIsReservedUser(const char *szName);
/* 1 when "runnetbkp" is yes. */
int KIVONetBkpIsEnabled(void);
/* 1 stop, 2 start the backup daemons (and restart or start sshd where the
 * model has it). 0 / -1. */
int KIVONetBkpServiceAction(int action);
/* Writes the secrets line of newName (replacing oldName's). 0 / -1. */
int NetBackupSetRsyncdSecrets(const char *szOldName, const char *szNewName, const char *szSecret);
/* Keeps the "auth users" list: op 1 add, 2 modify, 3 remove. 0 / -1. */
int NetBackupSetAuthUser(const char *szOldName, const char *szNewName, int op);
/* Deletes the account's secrets line. 0 / -1. */
int NetBackupDelSecret(const char *szName);
/* 1 when "use_rsyncd_conf" is yes. */
int KIVONetBkpIUseRsyncdConf(void);
/* Adds, changes or removes an account (op 1, 2, 3) in both files. 0 / -1. */
int KIVONetBackupSetServerPasswd(const char *szOldName, const char *szNewName,
                                 const char *szSecret, int op);

#ifdef __cplusplus
}
#endif
#endif
