// rsync's character set declared for every module.
#include "steps/common/rewrite_file_lines.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/fileservice/internal.h"

using namespace kivo::updt::fileservice;

extern "C" int UpdateAddRsyncCharSetInfo(void)
{
    constexpr std::string_view kCharset = "charset = utf-8\n";
    // Settings before the first module hold for all; one after it for that
    // module alone.
    bool inModules = false, declared = false;
    kivo::updt::LineRewrite how;
    how.onLine = [&](std::string_view line, kivo::FileRewrite& out) -> int {
        // From the first module header on, lines are copied unchanged.
        if (inModules)
            return 0;
        if (!IsModuleHeader(line)) {
            declared = declared || IsUtf8Charset(line);
            return 0;
        }
        inModules = true;
        if (declared)
            return 0;
        // The header is written here as well, because a result of 1 keeps the rewriter from
        // copying it; without that the module would lose its header.
        return out.Write(kCharset) && out.Write(line) ? 1 : -1;
    };
    // With no header in the file, its end still belongs to the global settings, so the line can go
    // there.
    how.onEnd = [&](kivo::FileRewrite& out, bool lastLineEnded) -> int {
        if (inModules || declared)
            return 0;
        // A last line without a newline is ended first, or the new setting would be glued onto it.
        return (lastLineEnded || out.Write("\n")) && out.Write(kCharset) ? 1 : -1;
    };
    // A repeat finds the line added before, counts no changes and leaves the file unreplaced.
    if (kivo::updt::RewriteFileLines(kRsyncdConf, how) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KVLIBCFileAddLine(szFile=[%s], szKey=[%s]) failed", kRsyncdConf, "charset = utf-8");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_PLAIN, 0);
}
