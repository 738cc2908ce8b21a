/*
 * Builds the list of plug-ins that KIVOPluginAction later runs for an event. The module name
 * selects an interface version, and the system folder and then the local folder are searched for
 * files that pass the ownership check and report a fitting version. The struct owns the list and
 * the arguments until KIVOPluginExit frees them.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_plugin.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::plugin;

namespace {

// Appends the admitted plug-ins of one folder; false when it cannot be listed.
bool Discover(const char *szDir, int major, int minor, PLUGIN_COMMON_DATA *pData)
{
    // A folder that does not exist is not an error: the event just has no plug-ins there.
    if (KVLIBCFileCheckDir(szDir) != 1)
        return true;
    PKVLIBSZLIST names = KVLIBCSzListAlloc(1024);
    if (!names || KVLIBCFileEnumDir(szDir, nullptr, &names, KVLIBC_FILE_ENUM_REG) < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Plugin file enum fail!:%s", szDir);
        KVLIBCSzListFree(names);
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < names->nItem; ++i) {
        char path[4096];
        if (snprintf(path, sizeof path, "%s/%s", szDir, KVLIBCSzListGet(names, i)) >=
            static_cast<int>(sizeof path))
            continue;
        if (!KVLIBCFileExist(path)) {
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            continue;
        }
        // Plug-ins run as root: only what root alone can have put there.
        if (!TrustedCandidate(szDir, path))
            continue;
        char line[1024];
        // The probe executes the file, so it has to stay behind the ownership check above.
        if (!ProbeVersion(path, line, sizeof line) || !VersionAdmits(line, major, minor))
            continue;
        // A failed push ends the loop and fails the whole init, whereas an unsuitable file is
        // merely skipped.
        ok = KVLIBCSzListPush(&pData->pList, path) >= 0;
    }
    KVLIBCSzListFree(names);
    return ok;
}

// On failure the list and hash already allocated stay in pData for KIVOPluginExit to free.
int Init(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pData)
{
    pData->pList = KVLIBCSzListAlloc(1024);
    pData->pArgs = KVLIBCSzHashAlloc(1024);
    if (!pData->pList || !pData->pArgs) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int major, minor;
    if (!ModuleVersion(szModule, &major, &minor)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (const char *fmt : {SZ_PLUGIN_DIR_SYSTEM, SZ_PLUGIN_DIR_LOCAL}) {
        char dir[4096];
        if (snprintf(dir, sizeof dir, fmt, szEvent) >= static_cast<int>(sizeof dir)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        if (!Discover(dir, major, minor, pData))
            return -1;
    }
    // Set last, because KIVOPluginAction does nothing while it is 0; a half-built list is
    // therefore not run.
    pData->blInit = 1;
    return 0;
}

}  // namespace

extern "C" int KIVOPluginInit(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pData)
{
    kivo::plugin::KeepErrState keep;
    int ret = -1;
    // Overwrites without freeing, so a struct that was used before must go through KIVOPluginExit
    // first.
    if (pData)
        *pData = PLUGIN_COMMON_DATA{};
    if (!pData || !szModule || !szEvent)
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    else
        ret = Init(szModule, szEvent, pData);
    if (ret != 0)
        KIVO_LOG_ERR_STATE(LOG_ERR, "Plugin init Failed (module %s envent %s)",
                           szModule ? szModule : "(null)", szEvent ? szEvent : "(null)");
    return ret;
}
