// System groups and users of the mail server.
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <grp.h>
#include <pwd.h>

#include "kvlib_file.h"

namespace {

struct MailGroup {
    const char* name;
    gid_t gid;
    const char* line;
};
struct MailUser {
    const char* name;
    uid_t uid;
    const char* passwd;
    const char* shadow;
};

constexpr MailGroup kGroups[] = {
    {"postfix", 125, "postfix:x:125:postfix"},
    {"maildrop", 126, "maildrop:x:126:"},
    {"dovecot", 143, "dovecot:x:143:dovecot"},
};
constexpr MailUser kUsers[] = {
    {"postfix", 125, "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin", "postfix:*:10933:0:99999:7:::"},
    {"dovecot", 143, "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin", "dovecot:*:10933:0:99999:7:::"},
};

// First line of the file, as the system's own accounts come first.
bool AddFirst(const char* szFile, const char* szLine)
{
    if (KVLIBCFileAddLine(szFile, nullptr, szLine, 0) > 0)
        return true;
    UPDT_STEP_LOG(LOG_ERR, "Failed to KVLIBCFileAddLine in to %s.", szFile);
    return false;
}

}  // namespace

extern "C" int UpdateCreateMailDeckUsers(void)
{
    for (const MailGroup& g : kGroups) {
        if (getgrnam(g.name))
            continue;
        // Two groups on one gid would hand the other group's files to mail.
        if (const struct group* other = getgrgid(g.gid)) {
            UPDT_STEP_LOG(LOG_ERR, "gid %u of group %s is taken by %s, skip it", static_cast<unsigned>(g.gid), g.name,
                          other->gr_name);
            continue;
        }
        if (!AddFirst("/etc/group", g.line))
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    for (const MailUser& u : kUsers) {
        if (getpwnam(u.name))
            continue;
        if (const struct passwd* other = getpwuid(u.uid)) {
            UPDT_STEP_LOG(LOG_ERR, "uid %u of user %s is taken by %s, skip it", static_cast<unsigned>(u.uid), u.name,
                          other->pw_name);
            continue;
        }
        // The shadow line first: the passwd line is what a walk asks for, so
        // one stopped between the two files leaves the next walk both to finish.
        if ((!kivo::updt::HasAccountLine("/etc/shadow", u.name) && !AddFirst("/etc/shadow", u.shadow)) ||
            !AddFirst("/etc/passwd", u.passwd))
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
