/*
 * Copies a line-based text file into a keyed database, one record per line. UserDBGetLineBuild
 * passes its settings through LineBuildCtx to DbLine, which ForEachLine runs on the lines. DbLine
 * returns true to go on, also after skipping a line, and false to stop the build.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// Borrows its pointers from the arguments of UserDBGetLineBuild, so it must not outlive that call.
struct LineBuildCtx {
    PKVLIBBDB pDb;
    const char *szPath;
    const char *szSep;
    bool bSecret;
};

bool DbLine(void *pv, std::string &line, int lineNo)
{
    auto *c = static_cast<LineBuildCtx *>(pv);
    if (line.empty() || line[0] == '#')
        return true;
    const size_t sep = line.find(c->szSep);
    if (sep == std::string::npos) {
        // Password files: a broken line may be a hash; name the place only.
        if (c->bSecret)
            KIVO_LOG(LOG_ERR, "%s format error, line = %d", c->szPath, lineNo);
        else
            KIVO_LOG(LOG_ERR, "%s format error, user name = %s", c->szPath, line.c_str());
        // One malformed line is dropped so that the remaining users still get their records.
        return true;
    }
    char szKey[KIVO_USER_KEY_MAX];
    // For "bob:x" with separator ":", the text before it gives the key "BOB", while the whole
    // line, name included, becomes the value.
    const size_t cbKey = kivo::user::UpperKey(line.substr(0, sep).c_str(), szKey, sizeof szKey);
    if (cbKey == 0)
        return true;
    if (!kivo::user::SetText(c->pDb, szKey, cbKey, line)) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int UserDBGetLineBuild(PKVLIBBDB pDb, const char *szPath, const char *szSep)
{
    if (!pDb || !szPath || !szSep || !*szSep) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LineBuildCtx c{pDb, szPath, szSep, std::strcmp(szPath, SZF_SHADOW) == 0 || std::strcmp(szPath, SZF_SMBPASSWD) == 0};
    bool bMissing = false;
    if (kivo::user::ForEachLine(szPath, DbLine, &c, &bMissing))
        return 0;
    // A missing file counts as an empty source only if IsOptionalSource accepts the path;
    // otherwise it fails the build.
    if (bMissing && kivo::user::IsOptionalSource(szPath))
        return 0;
    if (KVLIBCErrGet() == ERR_READ_FAILED)
        KIVO_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
    return -1;
}
