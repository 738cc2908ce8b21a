// Writing exports files, and what the rule operations share.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"
#include "kvlib_unicode.h"

namespace kivo::nfs {

std::string EscapePath(std::string_view path)
{
    std::string out;
    for (unsigned char c : path) {
        // The unsigned type keeps bytes from 0x80 up out of the first test, so UTF-8 names pass
        // through as they are.
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '#' || c == '\\') {
            // Room for the backslash, three digits and the NUL: a space becomes "\040", which
            // Unescape() reads back.
            char b[5];
            std::snprintf(b, sizeof b, "\\%03o", c);
            out += b;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string ClientText(const ExportEntry& e)
{
    const int f = e.flags;
    std::string o = "\t" + e.client + "(";
    // Written out either way, as is root squash below: both are on in the parser's defaults, so a
    // cleared bit has to be stated. Each option ends in a comma because anonuid and anongid always
    // close the list.
    o += f & KIVO_NFSEXP_READONLY ? "ro," : "rw,";
    o += f & KIVO_NFSEXP_ASYNC ? "async,no_wdelay," : "sync,no_wdelay,";
    if (f & KIVO_NFSEXP_NOHIDE)
        o += "nohide,";
    if (f & KIVO_NFSEXP_CROSSMOUNT)
        o += "crossmnt,";
    if (f & KIVO_NFSEXP_INSECURE)
        o += "insecure,";
    o += f & KIVO_NFSEXP_ROOTSQUASH ? "root_squash," : "no_root_squash,";
    if (f & KIVO_NFSEXP_ALLSQUASH)
        o += "all_squash,";
    // Only the departure from the default is written; with nothing here, the parser sets
    // KIVO_NFSEXP_NOSUBTREE again.
    if (!(f & KIVO_NFSEXP_NOSUBTREE))
        o += "subtree_check,";
    if (f & KIVO_NFSEXP_NOAUTHNLM)
        o += "insecure_locks,";
    if (f & KIVO_NFSEXP_NOACL)
        o += "noacl,";
    if (f & KIVO_NFSEXP_FSID)
        o += "fsid=" + std::to_string(e.fsid) + ",";
    if (!e.uuid.empty())
        o += "fsid=" + e.uuid + ",";
    if (e.mountpoint)
        o += "mountpoint" + (e.mountpointPath.empty() ? std::string() : "=" + e.mountpointPath) + ",";
    if (e.fslocMethod == 1)
        o += "refer=" + e.fsloc + ",";
    else if (e.fslocMethod == 2)
        o += "replicas=" + e.fsloc + ",";
    else if (e.fslocMethod != 0)
        KIVO_LOG(LOG_ERR, "unknown fsloc method for %s:%s", e.path.c_str(), e.client.c_str());
    for (const auto* list : {&e.squashUids, &e.squashGids}) {
        if (list->empty())
            continue;
        // The address tells which list this is. {0, 15} and {20, 20} come out as
        // "squash_uids=0-15,20,", which Options() reads back as one list.
        o += list == &e.squashUids ? "squash_uids=" : "squash_gids=";
        for (const auto& [a, b] : *list)
            o += a == b ? std::to_string(a) + "," : std::to_string(a) + "-" + std::to_string(b) + ",";
    }
    o += "anonuid=" + std::to_string(e.anonuid) + ",anongid=" + std::to_string(e.anongid) + ")";
    return o;
}

int WriteExports(const char* szFile, const std::vector<ExportEntry>& entries)
{
    std::string text;
    const std::string* prev = nullptr;
    for (const ExportEntry& e : entries) {
        // Neighbours with the same path share a line unless newLine is set. The line feed comes
        // before each path, so the text opens with an empty line and has none at its end.
        if (!prev || e.newLine || *prev != e.path)
            text += "\n" + EscapePath(e.path);
        text += ClientText(e);
        prev = &e.path;
    }
    struct stat st;
    const bool exists = stat(szFile, &st) == 0;
    kivo::FileRewrite out;
    if (out.Begin(szFile, exists ? &st : nullptr, 0644) != 0 || !out.Write(text))
        return -1;
    // Until this rename the new text is only in the temporary file, so an earlier failure leaves
    // szFile alone.
    if (out.Commit() != 0) {
        KIVO_LOG(LOG_ERR, "failed to rename %s to %s, errno=%m", out.TempPath().c_str(), szFile);
        return -1;
    }
    return 0;
}

void MarkLines(std::vector<ExportEntry>* entries)
{
    // Testing i == 0 first keeps i - 1 in range. Only neighbours are compared: /a, /b, /a marks
    // all three.
    for (size_t i = 0; i < entries->size(); ++i)
        (*entries)[i].newLine = i == 0 || (*entries)[i].path != (*entries)[i - 1].path;
}

ExportEntry FromRule(const char* szPath, const KIVONFSRULEENTRY& r)
{
    ExportEntry e;
    e.path = szPath;
    e.client = r.szClient;
    e.flags = KIVO_NFSEXP_NOSUBTREE | KIVO_NFSEXP_NOAUTHNLM;
    // Any other privilege comes out as rw, and any sync but 0 as sync, since ClientText() writes
    // the opposite word for a missing bit.
    if (r.privilege == KIVO_NFS_RO)
        e.flags |= KIVO_NFSEXP_READONLY;
    if (r.sync == 0)
        e.flags |= KIVO_NFSEXP_ASYNC;
    // These two kinds squash root to uid 1024 or 1025 with gid 100. Any other value leaves root
    // squash off and sets both ids to 0 in place of the default 65534.
    if (r.squash == KIVO_NFS_SQUASH_1024 || r.squash == KIVO_NFS_SQUASH_1025) {
        e.flags |= KIVO_NFSEXP_ROOTSQUASH;
        e.anonuid = r.squash == KIVO_NFS_SQUASH_1024 ? 1024 : 1025;
        e.anongid = 100;
    } else {
        e.anonuid = e.anongid = 0;
    }
    return e;
}

bool SamePathNoCase(const std::string& a, const char* b)
{
    return KVLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b) == 0;
}

}  // namespace kivo::nfs
