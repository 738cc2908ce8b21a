// The application-privilege file from the user list: each user's ids for
// its privilege bits, and the file manager for everyone.
#include "steps/accounts/internal.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_user.h"
#include "kvlib_error.h"

namespace {

// One user line of the list: 0 written or skipped, -1 the step fails.
int WriteUserLine(std::string_view line, kivo::FileRewrite& out)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        UPDT_STEP_LOG(LOG_ERR, "bad line in %s", SZF_KIVOUSER);
        return -1;
    }
    const std::string name(line.substr(0, colon));
    if (strcasecmp(name.c_str(), "admin") == 0 || strcasecmp(name.c_str(), "guest") == 0)
        return 0;
    const std::string bits(line.substr(colon + 1, line.find(':', colon + 1) - colon - 1));
    kivo::updt::SzList ids(KIVOUserAppPrivilegeListGet(static_cast<unsigned>(strtoul(bits.c_str(), nullptr, 10))));
    if (!ids) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOUserAppPrivilegeListGet failed for %s", name.c_str());
        return -1;
    }
    if (KVLIBCSzListPush(ids.addr(), SZ_APP_FILEDECK) < 0 || KIVOUserPrivilegeDumpFp(out.Stream(), name.c_str(), ids.get()) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "write privilege of %s failed", name.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UpdateKivoUserAppPrivilegeInit(void)
{
    kivo::UniqueFile in(fopen(SZF_KIVOUSER, "r"));
    if (!in) {
        UPDT_STEP_LOG(LOG_ERR, "open %s failed. errno:%d, message:%m", SZF_KIVOUSER, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    struct stat st {};
    const bool exists = stat(SZF_APPPRIVILEGE, &st) == 0;
    if (exists)
        st.st_mode = (st.st_mode & ~07777) | 0644;
    // The old file stays whole until every line of the new one is written.
    kivo::FileRewrite out;
    if (out.Begin(SZF_APPPRIVILEGE, exists ? &st : nullptr, 0644) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "open %s failed. errno:%d, message:%m", SZF_APPPRIVILEGE, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_RET, -1);
    }
    kivo::LineReader lines(in.get());
    std::string_view line;
    int ret = 0;
    while (lines.Next(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // Blank lines carry no user; a list ending in one is still whole.
        if (line.empty() || line[0] == '#')
            continue;
        if (WriteUserLine(line, out) != 0) {
            ret = -1;
            break;
        }
    }
    if (ret == 0 && lines.Failed()) {
        lines.RecordFailure(ERR_READ_FAILED);
        UPDT_STEP_LOG(LOG_ERR, "read %s failed. kivoerr=[0x%04X]", SZF_KIVOUSER, KVLIBCErrGet());
        ret = -1;
    }
    if (ret == 0 && out.Commit() != 0) {
        UPDT_STEP_LOG(LOG_ERR, "fchmod failed. errno:%d, message:%m", out.LastErrno());
        ret = -1;
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_RET, ret);
}
