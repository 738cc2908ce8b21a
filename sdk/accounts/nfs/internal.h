// The exports(5) files: one entry per client of a path, read and written
// here with every field the writer knows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivo_cxx/named_lock.h"
#include "kivo_nfs.h"

namespace kivo::nfs {

struct ExportEntry {
    std::string path;
    std::string client;
    int flags = 0;
    int anonuid = 65534;
    int anongid = 65534;
    std::vector<std::pair<int, int>> squashUids, squashGids;
    int fsid = 0;
    std::string uuid;        // fsid given as text
    bool mountpoint = false;
    std::string mountpointPath;
    int fslocMethod = 0;     // 0 none, 1 refer, 2 replicas
    std::string fsloc;
    bool newLine = false;    // begins a line of its own when written
};

// Marks each entry whose path differs from the one before it.
void MarkLines(std::vector<ExportEntry>* entries);

// Every entry of an exports file in file order. false (0x4000) for a line
// this writer could not give back whole: a broken line, or an option it does
// not know, which a rewrite would otherwise drop.
bool ParseExports(std::string_view text, std::vector<ExportEntry>* out);

// The file's entries; *pMissing true (and no entries) when it does not
// exist. false with the error state set.
bool ReadExports(const char* szFile, std::vector<ExportEntry>* out, bool* pMissing);

// The path as the file holds it: control characters, white space, '"',
// '#' and '\' as a backslash and three octal digits.
std::string EscapePath(std::string_view path);
// "\t" client "(" options ")".
std::string ClientText(const ExportEntry& e);

// Writes the entries over the file, a line for each entry marked and each
// change of path.
// 0, or -1 with the error state set; the file is left as it was on failure.
int WriteExports(const char* szFile, const std::vector<ExportEntry>& entries);

// The entry a rule's client stands for.
ExportEntry FromRule(const char* szPath, const KIVONFSRULEENTRY& r);

// A host, network or wildcard: nothing that could end the client or the line.
bool ValidClient(std::string_view client);

// 1 when both paths are the same ignoring case, else 0.
bool SamePathNoCase(const std::string& a, const char* b);

// The exports lock, exclusive, for one read-modify-rename.
inline kivo::LockGuard ExportsLock()
{
    return kivo::LockGuard(KVLIB_LOCK_EXPORTS, true);
}

}  // namespace kivo::nfs
