/* The SFTP service actions the service control asks for. */
#ifndef KIVO_FTP_SERVICE_H
#define KIVO_FTP_SERVICE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZF_SFTPD_SCRIPT   "/usr/kivo/etc/rc.d/S99sftpd.sh"
#define SZF_SSHD_UTILS     "/usr/kivo/bin/kivosshdutils"

#define KIVO_SFTP_RELOAD   0
#define KIVO_SFTP_START    1
#define KIVO_SFTP_STOP     2
#define KIVO_SFTP_RESTART  3

/* 0 reload, 1 start, 2 stop, 3 restart. 0 / -1. */
int KIVOFTPSftpServiceAction(int action);

#ifdef __cplusplus
}
#endif
#endif
