// The password file rewritten from the password database: only local
// accounts, and the homes of ordinary users where newer firmware keeps them.
#include "steps/accounts/account_steps.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_user.h"

namespace {

constexpr const char* kPasswd = "/etc/passwd";
constexpr const char* kHomes = "/var/services/homes";
constexpr size_t kMaxEntry = 1 << 20;

// setpwent ... endpwent, also on the ways out of a failed walk.
struct PwWalk {
    PwWalk() { setpwent(); }
    ~PwWalk() { endpwent(); }
};

}  // namespace

extern "C" int UPDTpasswdRewrite(void)
{
    struct stat st {};
    if (stat(kPasswd, &st) == 0) {
        st.st_mode = (st.st_mode & ~07777) | 0644;
    }
    kivo::FileRewrite out;
    if (out.Begin(kPasswd, st.st_ino ? &st : nullptr, 0644) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "mkstemp passwd tmpfile failed. errno:%d, message:%m", errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    std::vector<char> buf(4096);
    std::string home;
    int ret = 0;
    int written = 0;
    {
        PwWalk walk;
        for (;;) {
            struct passwd pw {};
            struct passwd* pResult = nullptr;
            const int err = getpwent_r(&pw, buf.data(), buf.size(), &pResult);
            if (err == ERANGE && buf.size() < kMaxEntry) {
                // A long entry (a big description): the same entry again with room.
                buf.resize(buf.size() * 2);
                continue;
            }
            if (err == ENOENT || (err == 0 && !pResult))
                break;
            if (err != 0) {
                // Not the end: a short file would lose every account after it.
                errno = err;
                UPDT_STEP_LOG(LOG_ERR, "getpwent_r failed. errno:%d, message:%m", err);
                ret = -1;
                break;
            }
            if (!pw.pw_name || !*pw.pw_name || KIVOUserNameKind(pw.pw_name) != KIVO_USER_LOCAL)
                continue;
            if (pw.pw_uid == KIVO_USER_UID_FIRST || pw.pw_uid > KIVO_USER_UID_GUEST) {
                home.assign(kHomes).append("/").append(pw.pw_name);
                pw.pw_dir = home.data();
            }
            if (putpwent(&pw, out.Stream()) != 0) {
                UPDT_STEP_LOG(LOG_ERR, "putpwent failed. errno:%d, message:%m", errno);
                ret = -1;
                break;
            }
            ++written;
        }
    }
    if (ret == 0 && written == 0) {
        // A database that lists nobody is a broken lookup, not an empty device.
        UPDT_STEP_LOG(LOG_ERR, "no password entries found, %s kept", kPasswd);
        ret = -1;
    }
    if (ret == 0 && out.Commit() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "rename passwd failed. errno:%d, message:%m", out.LastErrno());
        ret = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RET, ret);
}
