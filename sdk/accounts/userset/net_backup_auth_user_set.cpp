/*
 * Brings the net backup account and the group behind KIVOSmmspGroupSet in line with a user change.
 * Which of the two names is reserved picks the action: only the new one adds, only the old one
 * removes, both modify, and neither does nothing. The secret is settled first, so one that cannot
 * be made from the password ends the call before anything is changed. From then on a failed step
 * is logged and turns the result to -1, but the remaining steps still run.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kivo_group.h"
#include "kivo_netbkp.h"
#include "kivo_user_set.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"

namespace {

// Buffers that held a password or its forms are cleared before they go.
struct Wiped {
    // Must not grow after construction: a reallocation would leave the old block behind uncleared,
    // as the destructor sees just the current one.
    std::vector<char> buf;
    explicit Wiped(size_t cb) : buf(cb, '\0') {}
    ~Wiped() { explicit_bzero(buf.data(), buf.size()); }
    char* data() { return buf.data(); }
    int size() const { return static_cast<int>(buf.size()); }
};

// The server's secret made of a plain password: its backup hash and its
// scrambled bytes in Base64, "%s|%s".
bool MakeSecret(const char* szPasswd, Wiped& secret)
{
    Wiped hash(769);
    if (KIVONetBkpCryptPass(szPasswd, hash.data(), hash.size()) != 0)
        return false;
    const int cb = static_cast<int>(std::strlen(szPasswd));
    // One byte more than the password, so the buffer is not empty even for an empty password.
    // cbOut goes in as the room available and comes back as the length to encode.
    Wiped scrambled(cb + 1);
    int cbOut = scrambled.size();
    if (KIVOBufEncrypt(szPasswd, cb, scrambled.data(), &cbOut) != 0)
        return false;
    char* b64 = SzBase64EncodeOneLine(scrambled.data(), cbOut);
    if (!b64) {
        KIVO_LOG(LOG_ERR, "SzBase64EncodeOneLine() failed!");
        return false;
    }
    std::snprintf(secret.data(), secret.size(), "%s|%s", hash.data(), b64);
    explicit_bzero(b64, std::strlen(b64));
    return true;
}

// The match is exact: "admin" gives "root", while "Admin" and null come back as they are.
const char* Root(const char* szName)
{
    return szName && std::strcmp(szName, "admin") == 0 ? "root" : szName;
}

}  // namespace

// A null szOldName counts as not reserved, so the user can only be added or ignored. szNewName is
// required even when the account is to be removed.
extern "C" int NetBackupAuthUserSet(const char *szOldName, const char *szNewName, const char *szPasswd)
{
    if (!szNewName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const bool bOld = szOldName && KIVONetBkpIsReservedUser(szOldName) == 1;
    const bool bNew = KIVONetBkpIsReservedUser(szNewName) == 1;
    if (!bOld && !bNew)
        return 0;
    // No plain password (none given, or the stored hash handed back): the
    // account keeps the secret it has.
    const bool bPlain = szPasswd && !KIVOUserIsPasswdMD5Encrypt(szPasswd);
    Wiped secret(3074);
    if (bOld && !bPlain) {
        if (KIVONetBackupGetServerPasswd(szOldName, secret.data(), secret.size()) != 0) {
            KIVO_LOG(LOG_ERR, "KIVONetBackupGetServerPasswd() failed!! szOldName=[%s], kivoerr=[0x%04X]", szOldName,
                     KVLIBCErrGet());
            // The size stays the same, so the vector keeps its block and whatever a failed read
            // left there is overwritten.
            secret.buf.assign(secret.buf.size(), '\0');
        }
    } else if (bNew && !bPlain) {
        // A name new to net backup has no stored secret to fall back on, so it needs a plain
        // password.
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    } else if (bPlain && !MakeSecret(szPasswd, secret)) {
        return -1;
    }
    int ret = 0;
    if (!bOld && bNew) {
        if (KIVOSmmspGroupSet(nullptr, szNewName, KIVO_SMMSP_ADD) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOSmmspGroupSet() add [%s] failed!! kivoerr=0x%04X", szNewName, KVLIBCErrGet());
            ret = -1;
        }
        if (kivo::accounts::NetBackupAccountSet(nullptr, szNewName, secret.data(), KIVO_NETBKP_OP_ADD) != 0) {
            KIVO_LOG(LOG_ERR, "KIVONetBackupSetServerPasswd() failed");
            ret = -1;
        }
    } else if (bOld && !bNew) {
        // The group lists follow a rename before this runs, so the member
        // may already carry the new name: neither stays in the group.
        for (const char *member : {szOldName, szNewName}) {
            if ((member == szNewName && std::strcmp(szOldName, szNewName) == 0) ||
                KIVOSmmspGroupSet(member, nullptr, KIVO_SMMSP_DELETE) == 0)
                continue;
            KIVO_LOG(LOG_ERR, "KIVOSmmspGroupSet() delete [%s] failed!! kivoerr=0x%04X", member, KVLIBCErrGet());
            ret = -1;
        }
        if (kivo::accounts::NetBackupAccountSet(szOldName, nullptr, nullptr, KIVO_NETBKP_OP_REMOVE) != 0) {
            KIVO_LOG(LOG_ERR, "KIVONetBackupSetServerPasswd() failed");
            ret = -1;
        }
    } else {
        // Both names are reserved here, so szOldName is not null. With equal names the group is
        // left alone and just the account is modified.
        if (std::strcmp(szOldName, szNewName) != 0 &&
            KIVOSmmspGroupSet(szOldName, szNewName, KIVO_SMMSP_RENAME) != 0) {
            KIVO_LOG(LOG_ERR, "KIVOSmmspGroupSet() modify [%s]->[%s] failed!! kivoerr=0x%04X", szOldName, szNewName,
                     KVLIBCErrGet());
            ret = -1;
        }
        if (kivo::accounts::NetBackupAccountSet(Root(szOldName), Root(szNewName), secret.data(),
                                                KIVO_NETBKP_OP_MODIFY) != 0) {
            KIVO_LOG(LOG_ERR, "KIVONetBackupSetServerPasswd() failed");
            ret = -1;
        }
    }
    return ret;
}
