// The password file rewritten with only its local accounts, and the homes of
// ordinary users where newer firmware keeps them.
#include "steps/accounts/account_steps.h"
#include "steps/common/step_log.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/raii.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace {

constexpr const char* kPasswd = "/etc/passwd";
constexpr const char* kHomes = "/var/services/homes";

// Field i of a passwd line (0 name ... 6 shell); npos when it has fewer.
bool FieldAt(std::string_view line, int i, size_t& begin, size_t& end)
{
    begin = 0;
    for (int n = 0; n < i; ++n) {
        const size_t colon = line.find(':', begin);
        if (colon == std::string_view::npos)
            return false;
        begin = colon + 1;
    }
    end = line.find(':', begin);
    if (end == std::string_view::npos)
        end = line.size();
    return true;
}

bool ReadUid(std::string_view field, unsigned long& uid)
{
    if (field.empty() || field.size() > 10)
        return false;
    uid = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        uid = uid * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

// The line as the new file holds it, "" when it is left out. Only the home
// of an ordinary user changes: every other byte, the password field
// included, stays as the file had it.
std::string NewLine(std::string_view line)
{
    size_t b = 0, e = 0;
    FieldAt(line, 0, b, e);
    const std::string name(line.substr(0, e));
    if (name.empty() || KIVOUserNameKind(name.c_str()) != KIVO_USER_LOCAL)
        return {};
    std::string out(line);
    unsigned long uid = 0;
    size_t hb = 0, he = 0;
    if (FieldAt(line, 2, b, e) && ReadUid(line.substr(b, e - b), uid) &&
        (uid == static_cast<unsigned long>(KIVO_USER_UID_FIRST) || uid > static_cast<unsigned long>(KIVO_USER_UID_GUEST)) && FieldAt(line, 5, hb, he) && he < line.size())
        out.replace(hb, he - hb, std::string(kHomes) + "/" + name);
    return out.append("\n");
}

}  // namespace

// The file itself, never the name service's enumeration: that also lists the
// users of a directory or a domain, whose names need not show where they come
// from, and none of them may become a local account.
extern "C" int UPDTpasswdRewrite(void)
{
    kivo::UniqueFile in(fopen(kPasswd, "re"));
    if (!in) {
        UPDT_STEP_LOG(LOG_ERR, "open %s failed. errno:%d, message:%m", kPasswd, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    struct stat st {};
    if (fstat(fileno(in.get()), &st) == 0)
        st.st_mode = (st.st_mode & ~07777) | 0644;
    kivo::FileRewrite out;
    if (out.Begin(kPasswd, st.st_ino ? &st : nullptr, 0644) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "mkstemp passwd tmpfile failed. errno:%d, message:%m", errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    kivo::LineReader lines(in.get());
    std::string_view line;
    int ret = 0;
    int written = 0;
    while (lines.Next(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        const std::string kept = NewLine(line);
        if (kept.empty())
            continue;
        if (!out.Write(kept)) {
            UPDT_STEP_LOG(LOG_ERR, "write passwd tmpfile failed. errno:%d, message:%m", errno);
            ret = -1;
            break;
        }
        ++written;
    }
    if (ret == 0 && lines.Failed()) {
        // Not the end: a short file would lose every account after it.
        lines.RecordFailure(ERR_READ_FAILED);
        UPDT_STEP_LOG(LOG_ERR, "read %s failed. kivoerr=[0x%04X]", kPasswd, KVLIBCErrGet());
        ret = -1;
    }
    if (ret == 0 && written == 0) {
        // A file without accounts is damage, not an empty device.
        UPDT_STEP_LOG(LOG_ERR, "no password entries found, %s kept", kPasswd);
        ret = -1;
    }
    if (ret == 0 && out.Commit() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "rename passwd failed. errno:%d, message:%m", out.LastErrno());
        ret = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RET, ret);
}
