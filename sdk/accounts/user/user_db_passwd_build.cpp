#include <cerrno>
#include <cstdlib>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

struct Ctx {
    PKVLIBBDB pName, pUid;
};

bool OneLine(void *pv, std::string &line, int)
{
    using namespace kivo::user;
    auto *c = static_cast<Ctx *>(pv);
    if (line.empty() || line[0] == '#')
        return true;
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    const size_t c3 = c2 == std::string::npos ? c2 : line.find(':', c2 + 1);
    if (c3 == std::string::npos)
        return true;
    const std::string uidText = line.substr(c2 + 1, c3 - c2 - 1);
    errno = 0;
    char *end = nullptr;
    const long long uid = std::strtoll(uidText.c_str(), &end, 10);
    if (errno != 0 || (uid == 0 && uidText.compare(0, 1, "0") != 0) || uid < 0 || uid > 0xFFFFFFFFLL) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    char szKey[493];
    const std::string name = line.substr(0, c1);
    const size_t cbKey = UpperKey(name.c_str(), szKey, sizeof szKey);
    if (cbKey == 0)
        return true;  // a name no lookup could ask for
    const std::string uidKey = UidKey(static_cast<unsigned>(uid));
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
    Ctx c{pName, pUid};
    return kivo::user::ForEachLine(SZF_PASSWD, OneLine, &c) ? 0 : -1;
}
