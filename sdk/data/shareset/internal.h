// What the share-changing operations share: the parts of a share path and
// the test that a path is a share folder that may be removed or opened up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kivo_cxx/err_state.h"
#include "kivo_cxx/raii.h"
#include "kivo_share_set.h"

namespace kivo::shareset {

// "/volume1/data/x" gives "/volume1"; false (logged "Bad parameters") when
// the path has no second '/'.
bool ShareMovePathVolumeGet(std::string_view path, std::string& out);
// The text after the last '/'; false (logged) without one.
bool ShareMovePathBaseGet(std::string_view path, std::string& out);
// The path up to its last '/', or the path itself without one.
std::string ShareMovePathDirGet(std::string_view path);

// True for "/volume<x>/<folder>[/...]" with no empty, "." or ".." component
// and no symbolic link among the components that exist: what "rm -Rf",
// "chmod 0777" and renames run as root may be given. False sets 0x9A00.
bool IsShareFolderPath(std::string_view path);

// The folders of dir named prefix followed by one or more digits: what was
// set aside under a name with the time in it ("%s_bkp%ld", "%s.%ld").
std::vector<std::string> FoldersNamed(const std::string& dir, std::string_view prefix);
// The folders KIVOShareMove2Tmp made of the share folder path that are still
// in "@tmp" of its volume.
std::vector<std::string> PutAsideFind(std::string_view path);

}  // namespace kivo::shareset
// ---- share set ----------------------------------------------------------

#include <sys/stat.h>

#include "kivo_plugin.h"
#include "kvlib_error.h"

struct FTW;

namespace kivo::shareset {

// The plug-in call of one share set: the common part first.
struct SHARE_SET_PLUGIN_DATA {
    PLUGIN_COMMON_DATA common;
    int result;
    PKIVOSHARE pOld;  // owned here, freed at exit; NULL on create
    PKIVOSHARE pNew;  // the caller's
};

int SharePluginInit(SHARE_SET_PLUGIN_DATA *pData);
int SharePluginArgsSet(SHARE_SET_PLUGIN_DATA *pData);
// phase PLUGIN_PHASE_PRE or PLUGIN_PHASE_POST.
int SharePluginRun(SHARE_SET_PLUGIN_DATA *pData, int phase);
int SharePluginExit(SHARE_SET_PLUGIN_DATA *pData);

int ShareCreate(PKIVOSHAREDB pShareDb, PKIVOSHARE pShare);
int ShareModify(PKIVOSHAREDB pShareDb, const char *szOldName, PKIVOSHARE pShare, struct _tag_KIVOCOPYOPTION *pOpt);
// 1, or 0 with 0x8300 (not mounted) or 0x8400 (not writable).
int ShareVolumeIsWritable(const char *szPath);
// Stores the record forbidden under the name and dumps the configuration,
// then reloads the file services so that clients lose access.
int ShareForbidSet(PKIVOSHAREDB pShareDb, PKIVOSHARE pShare, const char *szName);
int ShareWriteBioCheckAndSet(const char *szSharePath);
// nftw callback: stops at a name too long for the encrypted file system.
int ShareNameLengthCheck(const char *szPath, const struct stat *pStat, int type, struct FTW *pFtw);

// Copies the tree szFrom into szTo with each file's ACL, never by rename;
// -1 (0x3B00) unless every entry arrived. With bOverwrite what stands in szTo
// already is replaced, so a copy cut short before is made whole.
int ShareCopyWhole(const char *szFrom, const char *szTo, struct _tag_KIVOCOPYOPTION *pOpt, bool bOverwrite);

// Step 2 of the move: the copy in "@tmp" of the new volume replaces the new
// path; the old tree is removed only with bRemoveOld.
int ShareMoveFromTmp(const char *szOld, const char *szNew, bool bRemoveOld);

// Locked and encrypted: the folder is not mounted.
inline bool IsLockedEncrypted(const KIVOSHARE *p)
{
    return (p->statusFlags & (KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED)) ==
           (KIVO_SHARE_STATUS_ENCRYPTED | KIVO_SHARE_STATUS_LOCKED);
}

}  // namespace kivo::shareset
