#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/err_state.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::core::crypt {

// Anyone who could write the file could make every component read data the
// way they chose, and anyone who could read it would learn the key: only a
// root-owned regular file without group or other permissions is taken.
bool SettingFileTrusted()
{
    struct stat st;
    if (lstat(SZF_KIVO_SCRAMBLE_CONF, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 077) != 0) {
        KIVO_LOG(LOG_WARNING, "%s is not root-only, using built-in values", SZF_KIVO_SCRAMBLE_CONF);
        return false;
    }
    return true;
}

bool SettingRead(const char *szKey, char *szOut, int cbOut)
{
    return KVLIBCFileGetKeyValue(SZF_KIVO_SCRAMBLE_CONF, szKey, szOut, cbOut, 0) > 1;
}

namespace {

// Built-in values, kept for every device that has no setting file.
constexpr char kKeyText[] = "Kv0#sTor3d!vaLu3";
constexpr char kDbSalt[] = "Kd";
constexpr uint32_t kDbStart = 0x4b49564fu;
constexpr char kPasswordSalt[] = "Kp";
constexpr uint32_t kPasswordStart = 0x50415353u;

void Override(std::string& value, const char *szKey)
{
    char buf[256];
    if (SettingRead(szKey, buf, sizeof buf))
        value = buf;
}

void Override(uint32_t& value, const char *szKey)
{
    std::string text;
    Override(text, szKey);
    if (text.empty())
        return;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xffffffffull || text[0] == '-') {
        KIVO_LOG(LOG_WARNING, "bad value of %s in %s, using the built-in one", szKey,
                 SZF_KIVO_SCRAMBLE_CONF);
        return;
    }
    value = static_cast<uint32_t>(v);
}

}  // namespace

ScramblerInputs LoadInputs(int kind)
{
    const bool db = kind == KVLIB_SCRAMBLER_DB;
    ScramblerInputs in{kKeyText, db ? kDbSalt : kPasswordSalt, db ? kDbStart : kPasswordStart};
    if (SettingFileTrusted()) {
        // An absent key is the normal case, not a failure of the caller.
        kivo::KeepErrState keep;
        Override(in.keyText, SZK_SCRAMBLE_KEY);
        Override(in.salt, db ? SZK_SCRAMBLE_DB_SALT : SZK_SCRAMBLE_PASSWORD_SALT);
        Override(in.start, db ? SZK_SCRAMBLE_DB_START : SZK_SCRAMBLE_PASSWORD_START);
    }
    return in;
}

}  // namespace kivo::core::crypt
