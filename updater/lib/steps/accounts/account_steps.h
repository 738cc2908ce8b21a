// Operations of the account steps that benchmarks and tests reach directly.
#pragma once

extern "C" {

// "/etc/passwd" again from the password database, without domain and
// directory entries, ordinary users' homes under "/var/services/homes".
// Replaced only when the whole new file is written and synced. 0 / -1.
int UPDTpasswdRewrite(void);

// "/etc/kivouser.conf" from the local users, privilege bits 11 and the mail
// address of "/etc/mail". 0 / -1.
int UPDTKivoUserConfInit(void);

// Local users on uid 1022 get a fresh uid; a user whose ids cannot be read
// and whose password line is gone loses its SMB password and privilege
// lines. 0 once the users were listed, else -1.
int UPDTRenewUserID(void);

// Local groups on gid 102 get a fresh gid; a group whose gid cannot be read
// loses its "name:x:102:" line. 0 once the groups were listed, else -1.
int UPDTRenewGroupID(void);

}
