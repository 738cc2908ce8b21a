/*
 * Fills two databases from the passwd file in one pass: name key to full line, and uid to name
 * key. A lookup by uid therefore takes two steps, through the key to the line.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

struct PasswdBuildCtx {
    PKVLIBBDB pName, pUid;
};

bool PasswdLine(void *pv, std::string &line, int)
{
    using namespace kivo::user;
    auto *c = static_cast<PasswdBuildCtx *>(pv);
    if (line.empty() || line[0] == '#')
        return true;
    size_t c1 = 0, c3 = 0;
    long long uid = 0;
    const int r = kivo::accounts::IdLine(line, &c1, &c3, &uid);
    // Zero from IdLine skips the line and the build continues; a negative result stops it and
    // makes UserDBPasswdBuild return -1.
    if (r <= 0)
        return r == 0;
    char szKey[493];
    const std::string name = line.substr(0, c1);
    const size_t cbKey = UpperKey(name.c_str(), szKey, sizeof szKey);
    if (cbKey == 0)
        return true;  // a name no lookup could ask for
    const std::string uidKey = IdKey(static_cast<unsigned>(uid));
    // The name record goes in first, so a uid record is not written for a line whose own write
    // failed.
    if (!SetText(c->pName, szKey, cbKey, line) ||
        KVLIBCBdbSet(c->pUid, uidKey.data(), uidKey.size(), szKey, cbKey) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int UserDBPasswdBuild(PKVLIBBDB pName, PKVLIBBDB pUid)
{
    if (!pName || !pUid) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PasswdBuildCtx c{pName, pUid};
    return kivo::user::ForEachLine(SZF_PASSWD, PasswdLine, &c) ? 0 : -1;
}
