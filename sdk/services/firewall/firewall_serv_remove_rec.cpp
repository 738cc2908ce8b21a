/*
 * Takes a service out of the port lists in the firewall files. The directory entries are read as
 * files of sections; in those whose name starts with RULE, RemoveService edits the ports value,
 * and its answer decides whether the section is left, rewritten or dropped. The first file that
 * fails ends the editing, but changes already made stay. A directory without files counts as a
 * failure.
 */
#include <cstdlib>
#include <dirent.h>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_firewall.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

// Frees the list at the end of the scope, on early returns too. The pointer is a plain member
// because the library calls take its address.
struct ListOwner {
    PKVLIBSZLIST p = nullptr;
    ~ListOwner() { KVLIBCSzListFree(p); }
};
struct HashOwner {
    PKVLIBSZHASH p = nullptr;
    ~HashOwner() { KVLIBCSzHashFree(p); }
};

bool ProcessFile(const std::string &path, const std::string &service)
{
    ListOwner sections;
    sections.p = KVLIBCSzListAlloc(1024);
    if (!sections.p) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to KVLIBCFileEnumSection");
        return false;
    }
    const int n = KVLIBCFileEnumSection(path.c_str(), &sections.p);
    if (n < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "Failed to KVLIBCFileEnumSection");
        return false;
    }
    // A file without sections fails the whole run: the caller then skips the files after it.
    if (n == 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "No sections in firewall configure file!");
        return false;
    }
    HashOwner fields;
    fields.p = KVLIBCSzHashAlloc(1024);
    if (!fields.p) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to KVLIBCSzHashAlloc");
        return false;
    }
    // The names were listed before the loop, so removing a section from the file does not shift
    // the index.
    for (int i = 0; i < n; ++i) {
        const char *name = KVLIBCSzListGet(sections.p, i);
        if (!name) {
            KIVO_LOG_ERR_STATE(LOG_ERR, "section name is NULL");
            continue;
        }
        const std::string section = name;
        // One hash serves all sections; emptied here, it cannot show a section the ports value of
        // the one before.
        KVLIBCSzHashRemoveAll(fields.p);
        const int nFields = KVLIBCFileGetSection(path.c_str(), section.c_str(), &fields.p);
        // Comes before the name test, so a section that is empty or unreadable is logged whatever
        // its name.
        if (nFields <= 0) {
            KIVO_LOG_ERR_STATE(LOG_ERR,
                               "failed to KVLIBCFileGetSection, path: %s, section name: %s, "
                               "nFields: %d",
                               path.c_str(), section.c_str(), nFields);
            continue;
        }
        if (section.compare(0, 4, "RULE") != 0)
            continue;
        const char *ports = KVLIBCSzHashGetValue(fields.p, "ports");
        if (!ports)
            continue;
        std::string next;
        switch (kivo::firewall::RemoveService(ports, service, &next)) {
        case kivo::firewall::PortsEdit::Untouched:
            break;
        case kivo::firewall::PortsEdit::Emptied:
            // A rule that names no service any more is dropped, not kept with a bare "SYS:".
            if (KVLIBCFileRemoveSection(path.c_str(), section.c_str()) < 0)
                return false;
            break;
        case kivo::firewall::PortsEdit::Rewritten:
            if (KVLIBCFileSetSectionValue(path.c_str(), section.c_str(), "ports", next.c_str(),
                                          "%s=%s\n") < 0)
                return false;
            break;
        }
    }
    return true;
}

}  // namespace

extern "C" int KIVOFirewallServRemoveRec(const char *szService)
{
    if (!szService) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct dirent **entries = nullptr;
    const int n = scandir(SZD_FIREWALL, &entries, nullptr, alphasort);
    if (n < 0)
        return -1;
    int ret = 0, files = 0;
    for (int i = 0; i < n; ++i) {
        const std::string name = entries[i]->d_name;
        // After a failure the loop runs on only to free the remaining entries.
        if (ret == 0 && name != "." && name != "..") {
            ++files;
            if (!ProcessFile(std::string(SZD_FIREWALL) + "/" + name, szService))
                ret = -1;
        }
        free(entries[i]);
    }
    free(entries);
    return files == 0 ? -1 : ret;
}
