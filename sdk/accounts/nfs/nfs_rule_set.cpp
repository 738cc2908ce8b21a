#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::nfs;

extern "C" int KIVONFSRuleSet(const char *szExportsFile, const char *szPath, const KIVONFSRULE *pRule)
{
    if (!szExportsFile || !*szExportsFile || !szPath || std::strncmp(szPath, "/volume", 7) != 0 ||
        (pRule && std::strncmp(pRule->szPath, "/volume", 7) != 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A client text is written as it is: one that is not a host, network or
    // wildcard could end the client and add options or export lines.
    for (const KIVONFSRULEENTRY *r = pRule ? pRule->head : nullptr; r; r = r->pNext)
        if (!ValidClient(std::string_view(r->szClient, strnlen(r->szClient, sizeof r->szClient)))) {
            KIVO_LOG(LOG_ERR, "Bad paramters: client of %s", pRule->szPath);
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    try {
        kivo::LockGuard lock = ExportsLock();
        if (!lock.Held())
            return -1;
        std::vector<ExportEntry> entries, kept;
        bool missing = false;
        if (!ReadExports(szExportsFile, &entries, &missing))
            return -1;
        // Entries of one path that were apart stay apart: a dropped path
        // between them ends the line of the first.
        MarkLines(&entries);
        for (ExportEntry &e : entries)
            if (!SamePathNoCase(e.path, szPath))
                kept.push_back(std::move(e));
        for (const KIVONFSRULEENTRY *r = pRule ? pRule->head : nullptr; r; r = r->pNext) {
            kept.push_back(FromRule(pRule->szPath, *r));
            kept.back().newLine = r == pRule->head;
        }
        return WriteExports(szExportsFile, kept);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
