#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

struct Ctx {
    PKVLIBBDB pName;
    int kind;
    int stored = 0;
};

bool OneLine(void *pv, std::string &line, int)
{
    auto *c = static_cast<Ctx *>(pv);
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos)
        return true;
    const std::string name = line.substr(0, colon);
    // A list name that reads as a local one would replace that user's line.
    const int kind = KIVOUserNameKind(name.c_str());
    if (kind == KIVO_USER_LOCAL || (c->kind == KIVO_USER_DOMAIN && kind != KIVO_USER_DOMAIN))
        return true;
    char szKey[984];
    const size_t cbKey = kivo::user::UpperKey(name.c_str(), szKey, sizeof szKey);
    if (cbKey == 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
        return false;
    }
    if (!kivo::user::SetText(c->pName, szKey, cbKey, name + ":x:-1:-1:::")) {
        KIVO_LOG(LOG_ERR, "KVLIBCBdbSet() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return false;
    }
    ++c->stored;
    return true;
}

}  // namespace

namespace kivo::user {

int ListBuild(PKVLIBBDB pName, const char *szPath, int kind)
{
    Ctx c{pName, kind};
    bool bMissing = false;
    if (!ForEachLine(szPath, OneLine, &c, &bMissing)) {
        if (bMissing || c.stored == 0) {
            if (kind == KIVO_USER_DOMAIN)
                KIVO_LOG(LOG_ERR, "fopen(%s) failed. errno=%s", szPath, strerror(bMissing ? ENOENT : EIO));
            else
                KIVO_LOG(LOG_ERR, "fopen(%s) failed. %m", szPath);
        }
        return -1;
    }
    if (c.stored == 0) {
        if (kind == KIVO_USER_DOMAIN)
            KIVO_LOG(LOG_ERR, "domain user build nothing");
        else
            KIVO_LOG(LOG_ERR, "LDAP user build nothing");
    }
    return KVLIBCBdbFileSyncTimeSet(pName, szPath) == 0 ? 0 : -1;
}

}  // namespace kivo::user

int UserDBDomainBuild(PKVLIBBDB pName)
{
    char szName[1024];
    int bDomain = 0, bRunSamba = 0;
    if (WINIQuery1(szName, sizeof szName, &bDomain, &bRunSamba) != 0 || !bDomain || !bRunSamba)
        return 0;
    return kivo::user::ListBuild(pName, SZF_DOMAIN_USER, KIVO_USER_DOMAIN);
}

int UserDBLDAPBuild(PKVLIBBDB pName)
{
    if (KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO, "ldapbinded", "yes", 0) != 1)
        return 0;
    return kivo::user::ListBuild(pName, SZF_LDAP_USER, KIVO_USER_LDAP);
}
