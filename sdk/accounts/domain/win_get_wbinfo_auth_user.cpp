/*
 * Obtains the stored login by running "net getauthuser" and splits the first line it prints into
 * domain, user and password. Only a return of 0 makes the three buffers usable: on -1, parts
 * copied before the failing one may already be filled in.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace kivo::domain {

// "CORP\amy%p%w" gives "CORP", "amy" and "p%w": the search for '%' starts after the backslash, and
// only the first one there separates. Without a backslash the domain is empty and the user starts
// at 0; without a '%' the password is empty.
void SplitAuthLine(std::string_view line, std::string& domain, std::string& user, std::string& pass)
{
    const size_t slash = line.find('\\');
    const size_t userStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t pct = line.find('%', userStart);
    domain.assign(slash == std::string_view::npos ? std::string_view() : line.substr(0, slash));
    user.assign(line.substr(userStart, pct == std::string_view::npos ? std::string_view::npos : pct - userStart));
    pass.assign(pct == std::string_view::npos ? std::string_view() : line.substr(pct + 1));
}

}  // namespace kivo::domain

namespace {

// Refuses a part that does not fit with its NUL instead of cutting it, since a shortened name or
// password would be a different login.
bool CopyPart(const std::string& part, char *szOut, int cbOut, const char *szWhat)
{
    if (part.size() >= static_cast<size_t>(cbOut)) {
        KIVO_LOG(LOG_ERR, "get auth user, %s buffer size not enough", szWhat);
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    std::memcpy(szOut, part.c_str(), part.size() + 1);
    return true;
}

}  // namespace

int KIVOWinIGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass, int cbPass)
{
    if (!szDomain || !szUser || !szPass || cbDomain <= 0 || cbUser <= 0 || cbPass <= 0) {
        KIVO_LOG(LOG_ERR, "get auth user parameter fail");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *argv[] = {SZF_SMB_NET, "getauthuser", nullptr};
    std::string line;
    bool bStarted = false;
    const bool got = kivo::domain::ToolFirstLine(argv, line, 1024, &bStarted);
    // Declared after line, so its destructor runs first, while the string's buffer still exists;
    // being a destructor, it covers the early return too.
    struct Wipe {
        std::string& s;
        ~Wipe() { std::fill(s.begin(), s.end(), '\0'); }
    } wipe{line};
    if (!got) {
        if (!bStarted)
            KIVO_LOG(LOG_ERR, "get auth user fail");
        else
            KIVO_LOG(LOG_ERR, "verify auth user fail");
        KVLIBC_ERR_SET(bStarted ? ERR_NOT_FOUND : ERR_SYSTEM_CALL);
        return -1;
    }
    std::string domain, user, pass;
    kivo::domain::SplitAuthLine(line, domain, user, pass);
    const bool ok = CopyPart(domain, szDomain, cbDomain, "domain") && CopyPart(user, szUser, cbUser, "user") &&
                    CopyPart(pass, szPass, cbPass, "pass");
    std::fill(pass.begin(), pass.end(), '\0');
    return ok ? 0 : -1;
}
