/*
 * Collects the export entries of one path into a newly allocated rule with a linked list of
 * clients. It returns 1 and hands the rule over through ppRule, 0 when the path has no entry, and
 * -1 on failure; ppRule is written only in the first case. The caller owns the rule and releases
 * it with KIVONFSRuleFree.
 */
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::nfs;

extern "C" int KIVONFSRuleGet(const char *szExportsFile, const char *szPath, PKIVONFSRULE *ppRule)
{
    if (!szExportsFile || !*szExportsFile || !szPath || std::strncmp(szPath, "/volume", 7) != 0 || !ppRule) {
        KIVO_LOG(LOG_ERR, "Bad paramters: szTargetPath=%s", szPath ? szPath : "(null)");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        std::vector<ExportEntry> entries;
        bool missing = false;
        if (!ReadExports(szExportsFile, &entries, &missing))
            return -1;
        auto *rule = static_cast<PKIVONFSRULE>(std::calloc(1, sizeof(KIVONFSRULE)));
        if (!rule) {
            KIVO_LOG(LOG_ERR, "Failed to allocate memory for: errno=%m");
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        std::snprintf(rule->szPath, sizeof rule->szPath, "%s", szPath);
        for (const ExportEntry &e : entries) {
            // An exact, case-sensitive match: an entry for "/volume1/Data" is not reported for
            // "/volume1/data", although KIVONFSRuleSet drops other spellings too.
            if (e.path != szPath)
                continue;
            auto *r = static_cast<PKIVONFSRULEENTRY>(std::calloc(1, sizeof(KIVONFSRULEENTRY)));
            if (!r) {
                KIVO_LOG(LOG_ERR, "Failed to allocate memory for: errno=%m");
                KIVONFSRuleFree(rule);
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return -1;
            }
            std::snprintf(r->szClient, sizeof r->szClient, "%s", e.client.c_str());
            r->privilege = e.flags & KIVO_NFSEXP_READONLY ? KIVO_NFS_RO : KIVO_NFS_RW;
            // anonuid counts only when root squash is on. Then 1024 gives KIVO_NFS_SQUASH_1024,
            // and any other uid, say 65534, is reported as KIVO_NFS_SQUASH_1025.
            r->squash = !(e.flags & KIVO_NFSEXP_ROOTSQUASH) ? KIVO_NFS_NO_SQUASH
                        : e.anonuid == 1024                   ? KIVO_NFS_SQUASH_1024
                                                              : KIVO_NFS_SQUASH_1025;
            r->sync = e.flags & KIVO_NFSEXP_ASYNC ? 0 : 1;
            // Each new client goes first: the list reads the file backwards.
            r->pNext = rule->head;
            rule->head = r;
        }
        // Nothing matched, so the empty rule is released here; the caller gets no pointer to free.
        if (!rule->head) {
            KIVONFSRuleFree(rule);
            return 0;
        }
        *ppRule = rule;
        return 1;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
