/*
 * Loads one SMS provider from the section of the configuration file that bears its name. The
 * values are looked up in a hash and copied into a new record, which the caller releases with
 * KIVOSmsProviderFree. Null means failure.
 */
#include <cstdlib>
#include <cstring>

#include "../internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"
#include "kvlib_file.h"

extern "C" PKIVOSMSPROVIDER KIVOSmsProviderGet(const char *szName)
{
    if (!szName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(512);
    auto* prov = static_cast<PKIVOSMSPROVIDER>(std::calloc(1, sizeof(KIVOSMSPROVIDER)));
    // Frees the hash on each return, and the record too unless prov has been cleared.
    kivo::ScopeExit free{[&] {
        KVLIBCSzHashFree(hash);
        KIVOSmsProviderFree(prov);
    }};
    if (!hash || !prov) {
        KIVO_LOG(LOG_ERR, "Out of memory!!");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int n = KVLIBCFileGetSection(SZF_SMS_CONF, szName, &hash);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCFileGetSection() failed!! szFile=[%s], kivoerr=[0x%04X]",
                 SZF_SMS_CONF, KVLIBCErrGet());
        return nullptr;
    }
    if (n == 0) {
        // A section without entries is reported as not found, apart from a file that could not be
        // read.
        KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
        return nullptr;
    }
    const char* keys[] = {"port", "url", "template", "sepchar", "needssl"};
    const char* v[5];
    // A missing key fails the load; an empty value does not.
    for (int i = 0; i < 5; ++i)
        if (!(v[i] = KVLIBCSzHashGetValue(hash, keys[i]))) {
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            KIVO_LOG(LOG_ERR, "Fail to get key [%s] from %s", keys[i], SZF_SMS_CONF);
            return nullptr;
        }
    prov->port = std::atoi(v[0]);
    prov->needSsl = std::strcmp(v[4], "yes") == 0;
    // The copies stop at the first failure; the remaining pointers are null from calloc, so the
    // guard can free the record.
    if (!(prov->szName = strdup(szName)) || !(prov->szUrl = strdup(v[1])) ||
        !(prov->szTemplate = strdup(v[2])) || !(prov->szSepchar = strdup(v[3]))) {
        KIVO_LOG(LOG_ERR, "Out of memory!!");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    PKIVOSMSPROVIDER done = prov;
    // Ownership passes to the caller here, so the guard must no longer see the record.
    prov = nullptr;
    return done;
}
