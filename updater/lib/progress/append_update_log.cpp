/*
 * Joins the local time, a tab and the text into one line and hands it to the log writer, after
 * making sure the log path is the user's own file.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kvlib_error.h"
#include "internal.h"
#include "progress.h"

extern "C" void UPDTAppendUpdateLog(const char *szText)
{
    if (!szText)
        return;
    char stamp[64] = {};
    time_t now = time(nullptr);
    struct tm tmNow;
    // If the time cannot be converted, the stamp stays empty and the line starts with the tab.
    if (localtime_r(&now, &tmNow))
        strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tmNow);
    std::string line;
    try {
        line.reserve(strlen(stamp) + strlen(szText) + 1);
        line.append(stamp).append("\t").append(szText);
    } catch (...) {
        return;  // a lost log line never stops the run
    }
    if (updt::progress::ClaimOwnFile(SZF_UPDT_LOG))
        KVLIBCErrLogSet(SZF_UPDT_LOG, line.c_str());
}
