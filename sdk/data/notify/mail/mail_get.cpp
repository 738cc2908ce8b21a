/*
 * Loads the mail settings from the device settings file into a record of heap strings. All keys
 * are read into local strings first and the password is decrypted, and only then is the record
 * filled. Any failure goes through fail(), which frees what the record holds and returns -1. On
 * success the caller must release the record with KIVOMailSettingFree.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "../internal.h"
#include "kivo_notify.h"
#include "kvlib_crypt.h"
#include "kvlib_file.h"

namespace {

// Reads one key into a cleared 256-byte buffer: the value ("" when absent),
// or false on a read error.
bool Read(const char* szKey, std::string& out)
{
    char value[256] = {};
    if (KVLIBCFileGetKeyValue(kivo::notify::kInfo, szKey, value, sizeof value, 0) < 0)
        return false;
    out = value;
    return true;
}

}  // namespace

extern "C" int KIVOMailGet(PKIVOMAILSETTING pOut)
{
    if (!pOut) {
        NOTIFY_LOG_P(LOG_ERR, "Bad parameter.");
        return -1;
    }
    // Must come before the first fail(), which frees the record's pointers. It also leaves
    // szTemplateDir null, since no key is read for it.
    std::memset(pOut, 0, sizeof *pOut);
    std::string server, port, auth, user, pass, ssl, mail1, mail2, prefix;
    auto fail = [&] {
        KIVOMailSettingFree(pOut);
        return -1;
    };
    if (!Read("eventsmtp", server)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get SMTP server setting.");
        return fail();
    }
    if (!Read("eventport", port)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get SMTP port setting.");
        return fail();
    }
    if (!Read("eventauth", auth)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get SMTP auth setting.");
        return fail();
    }
    if (!Read("eventuser", user)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get SMTP auth user.");
        return fail();
    }
    if (!Read("eventpasscrypted", pass)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get SMTP auth pass.");
        return fail();
    }
    if (!Read("eventusessl", ssl)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to read [%s] setting. (0x%04X)", "eventusessl", KVLIBCErrGet());
        return fail();
    }
    for (auto [key, value] : {std::pair{"eventmail1", &mail1}, std::pair{"eventmail2", &mail2}})
        if (!Read(key, *value)) {
            NOTIFY_LOG_P(LOG_ERR, "Failed to read [%s] setting. (0x%04X)", key, KVLIBCErrGet());
            return fail();
        }
    if (!Read("eventsubjectprefix", prefix)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to get notification mail subject prefix.");
        return fail();
    }
    // Zeroed so that an empty stored password skips decryption and ends up as "".
    char clear[4097] = {};
    if (!pass.empty() && !KVLIBCryptSzDecrypt(pass.c_str(), clear, sizeof clear)) {
        KIVO_LOG(LOG_ERR, "KVLIBCryptSzDecrypt failed");
        return fail();
    }
    // atoi gives 0 for an empty or non-numeric value, so those and negative numbers become port
    // 25, while "587" stays 587.
    const int p = std::atoi(port.c_str());
    pOut->port = p > 0 ? p : 25;
    // Only "yes", in any letter case, turns this on; an absent key means off.
    pOut->auth = strcasecmp(auth.c_str(), "yes") == 0;
    pOut->ssl = strcasecmp(ssl.c_str(), "yes") == 0;
    const struct {
        char** field;
        const char* value;
    } strings[] = {{&pOut->szServer, server.c_str()}, {&pOut->szUser, user.c_str()},
                   {&pOut->szPass, clear},            {&pOut->szMail1, mail1.c_str()},
                   {&pOut->szMail2, mail2.c_str()},   {&pOut->szSubjectPrefix, prefix.c_str()}};
    // Each copy is stored in its field before it is tested, so fail() can free the ones made so
    // far. Absent settings become "" and not null.
    for (const auto& s : strings)
        if (!(*s.field = strdup(s.value))) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            // Wipes the plain password on this path too; fail() then wipes the copy in the record,
            // if one was made.
            explicit_bzero(clear, sizeof clear);
            return fail();
        }
    explicit_bzero(clear, sizeof clear);
    return 0;
}
