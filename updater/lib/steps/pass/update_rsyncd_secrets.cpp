// The rsync secrets' scrambled copies from raw bytes to Base64.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_base64.h"
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

using namespace kivo::updt::pass;

namespace {

// A line as it must stand after the conversion: "" drops it.
std::string Converted(std::string_view line)
{
    // Only the line end is cut: blanks at the end of a raw copy are its bytes.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    line.remove_prefix(start);
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        return {};
    const std::string_view head = line.substr(0, bar), copy = line.substr(bar + 1);
    // Base64 already: written by the conversion of an earlier walk.
    if (IsBase64(copy))
        return std::string(head) + "|" + std::string(copy) + "\n";
    const char* szEncoded = SzBase64EncodeOneLine(copy.data(), static_cast<int>(copy.size()));
    if (!szEncoded) {
        const std::string user(head.substr(0, head.find(':')));
        UPDT_STEP_LOG(LOG_ERR, "Base64 encoding of the copy of [%s] failed", user.c_str());
        return {};
    }
    return std::string(head) + "|" + szEncoded + "\n";
}

}  // namespace

extern "C" int UpdateRsyncdSecrets(void)
{
    struct stat st;
    if (stat(kRsyncSecrets, &st) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "fail to open [%s]! errno=%d/%m", kRsyncSecrets, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    kivo::updt::LineRewrite how;
    how.ownership = kivo::FileOwnership{kSecretsMode, 0, kSecretsGroup};
    how.always = (st.st_mode & 07777) != kSecretsMode || st.st_uid != 0 || st.st_gid != kSecretsGroup;
    how.onLine = [](std::string_view line, kivo::FileRewrite& out) -> int {
        std::string now = Converted(line);
        const kivo::ScopeExit wipe([&] { explicit_bzero(now.data(), now.size()); });
        if (now == line)
            return 0;
        return now.empty() || out.Write(now) ? 1 : -1;
    };
    errno = 0;
    if (kivo::updt::RewriteFileLines(kRsyncSecrets, how) < 0) {
        if (KVLIBCErrGet() == ERR_RENAME_FAILED)
            UPDT_STEP_LOG(LOG_WARNING, "rename %s file failed! errno=%d/%m", kRsyncSecrets, errno);
        else
            UPDT_STEP_LOG(LOG_ERR, "fail to open [%s]! errno=%d/%m", kRsyncSecrets, errno);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
