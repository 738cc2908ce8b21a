#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/log.h"
#include "kvlib_file.h"
#include "kvlib_string.h"

using namespace kivo::share;

namespace {

// Failures that say nothing about the section itself: the cache or the
// account caches cannot be used. A build that went on would store a cache
// without the shares, and the next dump would drop them from smb.conf.
bool Fatal(int code)
{
    switch (code) {
    case ERR_BAD_PARAMETERS:
    case ERR_SHARE_NAME:
    case ERR_SHARE_EXISTS:
    case ERR_NOT_SHARE_PATH:
    case ERR_CONVERSION:
    case ERR_BAD_FORMAT:
        return false;
    default:
        return true;
    }
}

struct Section {
    std::string name;
    int type = -1;  // -1 none, 0 share, 1 reserved
    SzList lines;
    SzHash pairs;
    SzList pair;  // work list of one "key=value" split
    SectionListFilter filter;  // one opening of the account caches for the whole file
};

// One line of the open section, trimmed. false with the error state set when
// the line cannot be taken; the section is then dropped.
bool AddLine(Section &sec, char *szLine)
{
    KVLIBCStrTrimSpace(szLine, nullptr);
    if (sec.type == 1)
        return KVLIBCSzListPush(sec.lines.addr(), szLine) >= 0;
    if (!*szLine || *szLine == '#' || *szLine == ';')
        return true;
    KVLIBCSzListRemoveAll(sec.pair.get());
    if (!std::strchr(szLine, '=') || KVLIBCStrSepPair(szLine, sec.pair.addr()) != 0) {
        // A line no SMB server reads as a setting: skipped, the share kept.
        KIVO_LOG(LOG_ERR, "Failed to set section data. section[%s], kivoerr=0x%04X", sec.name.c_str(),
                 ERR_BAD_PARAMETERS);
        return true;
    }
    return KVLIBCSzHashSetValue(sec.pairs.addr(), KVLIBCSzListGet(sec.pair.get(), 0),
                                KVLIBCSzListGet(sec.pair.get(), 1)) >= 0;
}

// Stores the open section; false only for a failure that must stop the build.
bool Store(PKIVOSHAREDB *ppDb, Section &sec)
{
    bool ok = true;
    if (sec.type == 0 || sec.type == 1) {
        if (ShareDBSetSection(ppDb, sec.lines.get(), sec.pairs.get(), sec.name.c_str(), sec.type, sec.filter) != 0) {
            KIVO_LOG(LOG_ERR, "ShareDBSetOne() failed! kivoerr=0x%04X", KVLIBCErrGet());
            ok = !Fatal(KVLIBCErrGet());
        }
    }
    KVLIBCSzListRemoveAll(sec.lines.get());
    KVLIBCSzHashRemoveAll(sec.pairs.get());
    sec.type = -1;
    return ok;
}

}  // namespace

extern "C" int KIVOShareDBBuild(FILE *fpConf, PKIVOSHAREDB *ppDb)
{
    if (!fpConf || !ppDb || !*ppDb || !(*ppDb)->pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return NoThrow([&] {
        Section sec;
        sec.lines.reset(KVLIBCSzListAlloc(512));
        sec.pairs.reset(KVLIBCSzHashAlloc(1024));
        sec.pair.reset(KVLIBCSzListAlloc(512));
        if (!sec.lines || !sec.pairs || !sec.pair)
            return -1;
        kivo::LineReader lines(fpConf);
        for (std::string_view text; lines.Next(text);) {
            char *line = lines.Data();
            if (KVLIBCFileIsSection(line, static_cast<int>(text.size()))) {
                if (!Store(ppDb, sec))
                    return -1;
                char name[495];
                if (KIVOShareParseSectionName(line, name, sizeof name) != 0) {
                    KIVO_LOG(LOG_ERR, "Failed to parse section name[%s], kivoerr=0x%04X", line, KVLIBCErrGet());
                    continue;
                }
                sec.name = name;
                sec.type = KIVOShareSectionTypeGet(name);
                if (sec.type == 1 && KVLIBCSzListPush(sec.lines.addr(), name) < 0) {
                    KIVO_LOG(LOG_ERR, "KVLIBCSzListPush [%s] failed!! kivoerr=0x%04X", name, KVLIBCErrGet());
                    sec.type = -1;
                }
                continue;
            }
            if (sec.type < 0)
                continue;
            if (!AddLine(sec, line)) {
                KIVO_LOG(LOG_ERR, "Failed to set section data. section[%s], kivoerr=0x%04X", sec.name.c_str(),
                         KVLIBCErrGet());
                KVLIBCSzListRemoveAll(sec.lines.get());
                KVLIBCSzHashRemoveAll(sec.pairs.get());
                sec.type = -1;
            }
        }
        if (!Store(ppDb, sec))
            return -1;
        if (lines.Failed()) {
            KIVO_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
            lines.RecordFailure(ERR_READ_FAILED);
            return -1;
        }
        struct stat st;
        if (fstat(fileno(fpConf), &st) != 0) {
            KIVO_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
            KVLIBC_ERR_SET(ERR_STAT_FAILED);
            return -1;
        }
        if (KVLIBCBdbConfSyncTimeSet((*ppDb)->pDb, st.st_mtime) != 0) {
            KIVO_LOG(LOG_ERR, "KVLIBCBdbConfSyncTimeSet() failed!! kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        return 0;
    });
}
