#pragma once

#include <memory>
#include <string>

#include "kivo_share_enc.h"

namespace kivo::shareenc {

struct ShareFree {
    void operator()(PKIVOSHARE p) const { KIVOShareFree(p); }
};
using ShareRecord = std::unique_ptr<KIVOSHARE, ShareFree>;

// The caller's record, or the share read by name into *pOwned (a failure
// logged as the actions log it). NULL on failure.
PKIVOSHARE RecordOf(PKIVOSHAREENCINFO pInfo, ShareRecord *pOwned);

// Stores a record that an action read itself, through the share set (a
// caller's record is only changed in memory). 0 / -1, logged.
int StoreRecord(const char *szName, PKIVOSHARE pShare);

// "<key dir>/<name>".
std::string KeyFilePath(const char *szName);
// The wrapping passphrase of the export file: "$1$" and the salt characters.
std::string SaltString();
// The key folder as a root-only folder of mode 0700, made when missing. 0 / -1.
int KeyDirPrepare();
// Size of a regular file, -1 when there is none.
long long FileSize(const std::string& path);
// "/bin/cp" "-f": true on exit 0.
bool CopyFile(const std::string& from, const std::string& to);
// The wrap tool on szFile: passphrase and wrapping passphrase on its input.
// 0, or -1 when it could not be started or failed.
int RunWrap(const char *szFile, const char *szPass, const char *szWrapPass);
// The unwrap tool on szFile; the second line of its output, without its line
// end, into *pOut. 0; -1 when it could not be started; 1 when that line is missing.
int RunUnwrap(const char *szFile, const char *szWrapPass, std::string *pOut);
// The rewrap tool: 0, or -1.
int RunRewrap(const char *szFile, const char *szOldWrapPass, const char *szNewWrapPass);
// True when a mount point is exactly szPath.
bool IsMountedAt(const char *szPath);
// True when a mount point lies below szPath (not on it).
bool HasMountBelow(const char *szPath);
// True when what is mounted on the share folder is the view of its lower
// folder: the encrypted file system over it (a bind of it shows the same
// folder). The mount table decides, never the record's lock bit.
bool LowerViewMountedAt(const char *szFolder, const char *szLower);
// Lock and move the lower folder's data onto the share folder: the part of
// removing the encryption that keeps the keys. 0 / -1.
int ShareEncDataRestore(PKIVOSHAREENCINFO pInfo);
// Deletes the key file and its backup. 0 / -1.
int ShareEncKeyFilesDelete(const char *szName);
// Action 1 and 2 bodies.
int ShareEncLock(PKIVOSHAREENCINFO pInfo);
int ShareEncUnlock(PKIVOSHAREENCINFO pInfo);
int ShareEncKeyRemove(PKIVOSHAREENCINFO pInfo);

// Fills a secret buffer with zeros on the way out.
class Wipe {
public:
    Wipe(void *p, size_t cb) : p_(p), cb_(cb) {}
    ~Wipe();
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

private:
    void *p_;
    size_t cb_;
};

}  // namespace kivo::shareenc
