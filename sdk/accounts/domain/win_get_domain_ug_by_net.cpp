#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace {

struct Credential {
    char szDomain[129] = "";
    char szUser[1025] = "";
    char szPass[1025] = "";
    ~Credential() { explicit_bzero(szPass, sizeof szPass); }
};

// "-U" takes the user; the password goes to the tool's standard input.
int RunNet(const char *szMode, const char *szObject, const char *szServer, const Credential *pCred,
           const std::string& listFile)
{
    std::vector<const char *> argv = {SZF_SMB_NET, szMode, szObject};
    if (szServer) {
        argv.push_back("-S");
        argv.push_back(szServer);
    }
    std::string userArg;
    const char *szSecret = nullptr;
    if (pCred) {
        if (!kivo::NotAnOption(pCred->szUser))
            return -1;
        userArg = pCred->szUser;
        if (pCred->szPass[0])
            szSecret = pCred->szPass;
        else
            userArg += '%';
        argv.push_back("-U");
        argv.push_back(userArg.c_str());
    } else {
        argv.push_back("-P");
    }
    argv.push_back(nullptr);
    return KIVOWinIRunListCmd(argv.data(), szSecret, listFile.c_str(), 0);
}

}  // namespace

int KIVOWinIGetDomainUGByNet(int bGroup, const char *szDCList)
{
    if (!szDCList) {
        KIVO_LOG(LOG_ERR, "get domain info: invalid paramter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool bAds = KIVOWinIIsSecurityADS() == 1;
    const char *szMode = bAds ? "ads" : "rpc";
    const char *szObject = bGroup ? "group" : "user";
    const std::string listFile = kivo::domain::ListTempFile(bGroup);
    const std::vector<std::string> servers = kivo::domain::Addresses(szDCList);

    Credential cred;
    const bool bCred = KIVOWinIGetWbinfoAuthUser(cred.szDomain, sizeof cred.szDomain, cred.szUser,
                                                 sizeof cred.szUser, cred.szPass, sizeof cred.szPass) == 0;
    if (bCred) {
        for (const std::string& s : servers)
            if (RunNet(szMode, szObject, s.c_str(), &cred, listFile) == 0)
                return 0;
    }
    for (const std::string& s : servers)
        if (RunNet(szMode, szObject, s.c_str(), nullptr, listFile) == 0)
            return 0;
    if (bAds && (!*szDCList || std::strchr(szDCList, '*'))) {
        Credential none;
        if (RunNet("ads", szObject, nullptr, bCred ? &cred : &none, listFile) == 0 ||
            RunNet("ads", szObject, nullptr, nullptr, listFile) == 0)
            return 0;
    }
    return -1;
}
