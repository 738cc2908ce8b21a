// Sites served on alternative ports inherit the main server's rewrite rules.
#include <fnmatch.h>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "kivo_cxx/file_rewrite.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/web/internal.h"

namespace {

// nftw hands its callback no pointer of the caller's, so EditSite reports a failure through this
// flag.
bool g_failed = false;

// Returns 0 even after a failure, because any other value would end the nftw walk and leave the
// remaining sites unedited.
int EditSite(const char* szPath, const struct stat*, int type, struct FTW* ftw)
{
    // Regular files only: the enabled sites are links to the available ones.
    if (type != FTW_F || fnmatch("*.alt_port*", szPath + ftw->base, 0) != 0)
        return 0;
    std::ifstream in(szPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened is caught here, before its empty text is taken for the
    // site's content.
    if (!in.good() && !in.eof()) {
        g_failed = true;
        return 0;
    }
    const std::string next = kivo::updt::web::AltPortInherit(text);
    if (next != text && kivo::ReplaceFileContents(szPath, next) != 0)
        g_failed = true;
    return 0;
}

}  // namespace

extern "C" int UpdateApacheAltPortConf(void)
{
    g_failed = false;
    bool any = false;
    for (const char* szDir : {"/usr/kivo/etc/sites-available", "/usr/kivo/etc/sites-enabled"}) {
        struct stat st;
        // A folder that does not exist is passed over and is no failure.
        if (lstat(szDir, &st) != 0)
            continue;
        any = true;
        // FTW_PHYS makes nftw report links as links instead of following them, which the type test
        // in EditSite relies on.
        if (nftw(szDir, EditSite, 16, FTW_PHYS) != 0)
            g_failed = true;
    }
    if (any && g_failed)
        UPDT_STEP_LOG(LOG_ERR, "Fail to UpdateApacheAltPortConf");
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
