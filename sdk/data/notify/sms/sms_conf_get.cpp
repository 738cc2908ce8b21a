/*
 * Loads the SMS section of the configuration file into a newly allocated record. The section is
 * read into a hash, each expected key is looked up, the password is decrypted and the strings are
 * copied. The caller owns the result and releases it with KIVOSmsConfFree; null means failure.
 */
#include <cstdlib>
#include <cstring>

#include "../internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"
#include "kvlib_crypt.h"
#include "kvlib_file.h"

extern "C" PKIVOSMSCONF KIVOSmsConfGet(void)
{
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    auto* conf = static_cast<PKIVOSMSCONF>(std::calloc(1, sizeof(KIVOSMSCONF)));
    // Runs on each return and sees the current pointers. calloc left the strings null, so a
    // half-filled record can be freed as well.
    kivo::ScopeExit free{[&] {
        KVLIBCSzHashFree(hash);
        KIVOSmsConfFree(conf);
    }};
    if (!hash || !conf) {
        KIVO_LOG(LOG_ERR, "Out of memory!!");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int n = KVLIBCFileGetSection(SZF_SMS_CONF, SZ_SMS_SECTION, &hash);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "Fail to get sms configuration. szFile=[%s], kivoerr=[0x%04X]",
                 SZF_SMS_CONF, KVLIBCErrGet());
        return nullptr;
    }
    if (n == 0) {
        KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
        return nullptr;
    }
    const char* keys[] = {"sms_enable", "server",    "user",      "passwd",  "phone1code",
                          "phone1num",  "phone2code", "phone2num", "interval"};
    const char* v[9];
    // All the keys must be present, but their values may be empty.
    for (int i = 0; i < 9; ++i)
        if (!(v[i] = KVLIBCSzHashGetValue(hash, keys[i]))) {
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            KIVO_LOG(LOG_ERR, "Fail to get key [%s] from %s", keys[i], SZF_SMS_CONF);
            return nullptr;
        }
    char pass[25] = {};
    // An empty stored password is not decrypted and stays empty. The buffer holds 24 characters
    // and the NUL.
    if (*v[3] && !KVLIBCryptSzDecrypt(v[3], pass, sizeof pass)) {
        KIVO_LOG(LOG_DEBUG, "KVLIBCryptSzDecrypt failed");
        return nullptr;
    }
    conf->enable = std::strcmp(v[0], "yes") == 0;
    conf->interval = std::atoi(v[8]);
    char** fields[] = {&conf->szServer,     &conf->szUser,      &conf->szPass,
                       &conf->szPhone1Code, &conf->szPhone1Num, &conf->szPhone2Code,
                       &conf->szPhone2Num};
    // The order must match fields above; the decrypted password stands in the place of v[3].
    const char* values[] = {v[1], v[2], pass, v[4], v[5], v[6], v[7]};
    for (int i = 0; i < 7; ++i)
        if (!(*fields[i] = strdup(values[i]))) {
            explicit_bzero(pass, sizeof pass);
            KIVO_LOG(LOG_ERR, "Out of memory!!");
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return nullptr;
        }
    explicit_bzero(pass, sizeof pass);
    PKIVOSMSCONF done = conf;
    // Clearing conf keeps the guard from freeing the record that is being returned.
    conf = nullptr;
    return done;
}
