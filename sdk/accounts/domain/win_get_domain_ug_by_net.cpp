/*
 * Fetches the domain's users or groups with Samba's net into the temporary list file.
 * KIVOWinIGetDomainUGByNet goes through the named controllers and the logins and stops at the
 * first RunNet that succeeds. In RPC mode net's output already is the list; in ADS mode it is a
 * search answer, which AdsAnswerToList reduces to bare names in the same file. A failed try may
 * leave text there, so the file counts only after a return of 0.
 */
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace {

// The stored login is read as one line of at most 1023 bytes, so user and password fit here; only
// a domain of more than 128 bytes is refused.
struct Credential {
    char szDomain[129] = "";
    char szUser[1025] = "";
    char szPass[1025] = "";
    ~Credential() { explicit_bzero(szPass, sizeof szPass); }
};

// The filters of the directory query that lists an ADS domain's accounts:
// "net ads user" and "net ads group" leave out every name holding a '$',
// users such as "pay$roll" too, where only a trailing one marks a machine.
constexpr const char *kAdsUsers = "(&(objectClass=user)(!(objectClass=computer)))";
constexpr const char *kAdsGroups = "(objectClass=group)";
constexpr const char *kAccountAttr = "sAMAccountName";

// The query's answer becomes the list as "net" prints it: one bare name a
// line, in the controller's spelling.
bool AdsAnswerToList(const std::string& listFile)
{
    // The whole answer is read and the file closed before the same path is rewritten.
    std::string names;
    {
        kivo::UniqueFile in(fopen(listFile.c_str(), "re"));
        if (!in)
            return false;
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in.get())) > 0)
            out.append(buf, n);
        if (ferror(in.get()))
            return false;
        kivo::domain::AccountNamesFromSearch(out, kAccountAttr, names);
    }
    // An answer can hold text and yet name no account, which the list command's check for an empty
    // file does not notice. Failing here lets the caller try the next server or login.
    if (names.empty()) {
        KIVO_LOG(LOG_ERR, "get domain user or group fail, get empty list");
        return false;
    }
    kivo::FileRewrite file;
    return file.Begin(listFile.c_str(), nullptr, 0600) == 0 && file.Write(names) && file.Commit() == 0;
}

// "-U" takes the user; the password goes to the tool's standard input.
int RunNet(bool bAds, int bGroup, const char *szServer, const Credential *pCred, const std::string& listFile)
{
    std::vector<const char *> argv = {SZF_SMB_NET};
    if (bAds)
        argv.insert(argv.end(), {"ads", "search", bGroup ? kAdsGroups : kAdsUsers, kAccountAttr});
    else
        argv.insert(argv.end(), {"rpc", bGroup ? "group" : "user"});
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
        // An empty password is given as "amy%", which tells net that the password is empty instead
        // of letting it ask for one.
        if (pCred->szPass[0])
            szSecret = pCred->szPass;
        else
            userArg += '%';
        argv.push_back("-U");
        argv.push_back(userArg.c_str());
    } else {
        // "-P" makes net log in with the machine account.
        argv.push_back("-P");
    }
    argv.push_back(nullptr);
    if (KIVOWinIRunListCmd(argv.data(), szSecret, listFile.c_str(), 0) != 0)
        return -1;
    // The condition is (!bAds || AdsAnswerToList(...)): outside ADS the conversion is not run and
    // the output stands as it is.
    return !bAds || AdsAnswerToList(listFile) ? 0 : -1;
}

}  // namespace

namespace kivo::domain {

// With "sAMAccountName", the line "samaccountname: pay$roll" gives "pay$roll", while
// "sAMAccountName: PC1$" is left out. Names are appended, so text already in names stays.
void AccountNamesFromSearch(std::string_view out, const char *szAttr, std::string& names)
{
    const size_t cbAttr = strlen(szAttr);
    while (!out.empty()) {
        const size_t eol = out.find('\n');
        std::string_view line = out.substr(0, eol);
        out.remove_prefix(eol == std::string_view::npos ? out.size() : eol + 1);
        // A carriage return left on the line would hide a trailing '$' from the test below.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The size test demands at least one character after ": ", so name.back() below has
        // something to read.
        if (line.size() <= cbAttr + 2 || strncasecmp(line.data(), szAttr, cbAttr) != 0 ||
            line.compare(cbAttr, 2, ": ") != 0)
            continue;
        const std::string_view name = line.substr(cbAttr + 2);
        if (name.back() == '$')
            continue;
        names.append(name).append("\n");
    }
}

}  // namespace kivo::domain

int KIVOWinIGetDomainUGByNet(int bGroup, const char *szDCList)
{
    if (!szDCList) {
        KIVO_LOG(LOG_ERR, "get domain info: invalid paramter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool bAds = KIVOWinIIsSecurityADS() == 1;
    const std::string listFile = kivo::domain::ListTempFile(bGroup);
    const std::vector<std::string> servers = kivo::domain::Addresses(szDCList);

    Credential cred;
    const bool bCred = KIVOWinIGetWbinfoAuthUser(cred.szDomain, sizeof cred.szDomain, cred.szUser,
                                                 sizeof cred.szUser, cred.szPass, sizeof cred.szPass) == 0;
    if (bCred) {
        // Each server is tried with the stored login first; only when all of them refuse it does
        // the machine account get its turn.
        for (const std::string& s : servers)
            if (RunNet(bAds, bGroup, s.c_str(), &cred, listFile) == 0)
                return 0;
    }
    for (const std::string& s : servers)
        if (RunNet(bAds, bGroup, s.c_str(), nullptr, listFile) == 0)
            return 0;
    // In ADS mode an empty list or a '*' allows any controller, so net runs without "-S". For
    // "dc1,*" this comes after both logins have failed on dc1.
    if (bAds && (!*szDCList || std::strchr(szDCList, '*'))) {
        Credential none;
        // Without a stored login the first try passes an empty user and password, before the
        // machine account is used.
        if (RunNet(true, bGroup, nullptr, bCred ? &cred : &none, listFile) == 0 ||
            RunNet(true, bGroup, nullptr, nullptr, listFile) == 0)
            return 0;
    }
    return -1;
}
