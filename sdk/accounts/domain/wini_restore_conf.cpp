/*
 * Puts the domain configuration back from the ".bak" copies. RestoreSmbConf works on smb.conf
 * under its lock and, where it can, exchanges the [global] section alone; the other four files are
 * then put back whole or deleted.
 */
#include <initializer_list>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_file.h"

namespace {

// Appends to out in blocks. On a read error the result is false, yet out may already hold part of
// the file.
bool ReadAll(const char *szPath, std::string& out)
{
    FILE *fp = std::fopen(szPath, "r");
    if (!fp)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(fp);
    std::fclose(fp);
    return ok;
}

// Where the [global] section's lines begin and end (its header included).
bool GlobalSpan(const std::string& text, size_t& from, size_t& to)
{
    size_t pos = 0;
    bool inside = false;
    while (pos < text.size()) {
        // The line keeps its newline, so cutting at from and to gives whole lines. A last line
        // without a newline ends at the text's size.
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + pos, end - pos);
        if (KVLIBCFileIsSection(line.data(), static_cast<int>(line.size())) == 1) {
            // Whichever section header comes next closes the span, so to is the offset of that
            // header.
            if (inside) {
                to = pos;
                return true;
            }
            if (KVLIBCFileMatchSection(line.data(), static_cast<int>(line.size()), "global") == 1) {
                inside = true;
                from = pos;
            }
        }
        pos = end;
    }
    to = text.size();
    return inside;
}

// The saved [global] put back into the current smb.conf: the join changes
// nothing else, and a share changed meanwhile keeps its change. Without a
// change elsewhere the result is the saved file, byte for byte.
void RestoreSmbConf()
{
    const std::string bak = std::string(SZF_SMB_CONF) + ".bak";
    if (KVLIBCFileExist(bak.c_str()) != 1)
        return;
    std::string saved, current;
    size_t sFrom = 0, sTo = 0, cFrom = 0, cTo = 0;
    // If a file cannot be read or has no [global], no join of the two texts is possible and the
    // whole backup is renamed over smb.conf below.
    if (ReadAll(bak.c_str(), saved) && ReadAll(SZF_SMB_CONF, current) && GlobalSpan(saved, sFrom, sTo) &&
        GlobalSpan(current, cFrom, cTo)) {
        const std::string merged =
            current.substr(0, cFrom) + saved.substr(sFrom, sTo - sFrom) + current.substr(cTo);
        // The backup is deleted after a successful write and no sooner, so a failed one leaves it
        // for another try. When the texts are equal, the rename below both restores and removes
        // it.
        if (merged != saved) {
            if (kivo::ReplaceFileContents(SZF_SMB_CONF, merged) == 0)
                unlink(bak.c_str());
            return;
        }
    }
    std::rename(bak.c_str(), SZF_SMB_CONF);
}

}  // namespace

extern "C" void WINIRestoreConf(void)
{
    const bool bLocked = kivo::domain::LockSmbConf();
    RestoreSmbConf();
    if (bLocked)
        kivo::domain::UnlockSmbConf();
    for (const char *szFile : {SZF_SMB_WORKGROUP, SZF_DOMAIN_USER, SZF_DOMAIN_GROUP, SZF_DOMAIN_GROUP_MEMBER}) {
        const std::string bak = std::string(szFile) + ".bak";
        // Having no backup means the file is deleted, not left alone. A second call would
        // therefore delete the files the first one restored, because the rename used up their
        // backups.
        if (KVLIBCFileExist(bak.c_str()) == 1)
            std::rename(bak.c_str(), szFile);
        else
            unlink(szFile);
    }
}
