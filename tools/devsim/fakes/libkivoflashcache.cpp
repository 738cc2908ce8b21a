// A stand-in for the flash-cache library, on the records of
// sdk/storage/include/kivo_flashcache.h. Every call appends a line to
// /tmp/fake.libkivoflashcache.calls: the symbol and what it was given. The
// test's script in /tmp/fake.libkivoflashcache.d/:
//   SYMBOL.rc     a call's result (default 0; KIVOFlashCacheStatGet 1)
//   ram, bymem    byte counts the two memory calls answer
//   create.out    the device a create names ("/dev/mapper/fcache0")
//   stat.out      the SSD-cache space a statistics record names ("/dev/md9")
//   configs       the stored configurations, one a line:
//                 ssd-uuid|cache-dev|space-uuid|backing-dev|reference
// Built a second time without one symbol (FAKE_OMIT_*) for a library that
// lacks it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/storage/include/kivo_flashcache.h"

namespace {

// Ends in a slash because file names are appended directly.
const std::string kDir = "/tmp/fake.libkivoflashcache.d/";

// Opens and closes the file for every call, so each line is written out even if the process dies
// later, and several processes add to one record. If the file cannot be opened, the line is
// dropped silently.
void Record(const char* fmt, ...)
{
    FILE* f = std::fopen("/tmp/fake.libkivoflashcache.calls", "a");
    if (!f)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
}

// A missing file gives no lines, which is what makes every script file optional.
std::vector<std::string> Lines(const std::string& name)
{
    std::vector<std::string> out;
    FILE* f = std::fopen((kDir + name).c_str(), "r");
    if (!f)
        return out;
    char buf[2048];
    while (std::fgets(buf, sizeof buf, f)) {
        // Cuts at the newline, or at the end of the text when the last line has none.
        buf[std::strcspn(buf, "\n")] = '\0';
        out.push_back(buf);
    }
    std::fclose(f);
    return out;
}

// The fallback stands in for a file that is missing or has no lines; a first line that is empty is
// returned as it is.
std::string First(const std::string& name, const std::string& fallback)
{
    const auto l = Lines(name);
    return l.empty() ? fallback : l[0];
}

// Here an empty first line counts as unset too. The text goes through atoi, so a file holding -1
// makes the call fail with -1.
int Result(const char* symbol, int fallback = 0)
{
    const std::string v = First(std::string(symbol) + ".rc", "");
    return v.empty() ? fallback : std::atoi(v.c_str());
}

// Passing a null pointer to %s or to a string is undefined, so null arguments are spelled out.
const char* Or(const char* s)
{
    return s ? s : "(null)";
}

// Splits at every bar and keeps empty fields: "a||c" gives "a", "", "c" and two more empty ones.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    size_t b = 0;
    for (;;) {
        const size_t e = line.find('|', b);
        f.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos)
            break;
        b = e + 1;
    }
    // Exactly five fields, so callers may index 0 to 4 even for a short line; extra fields are cut
    // off.
    f.resize(5);
    return f;
}

void WriteConfigs(const std::vector<std::string>& lines)
{
    FILE* f = std::fopen((kDir + "configs").c_str(), "w");
    if (!f)
        return;
    for (const auto& l : lines)
        std::fprintf(f, "%s\n", l.c_str());
    std::fclose(f);
}

// Whether a stored line matches a query of kind 2 (space uuid) or 5 (reference).
bool Matches(const std::vector<std::string>& f, const FLASHCACHE_QUERY* q)
{
    // Field 2 is the space uuid, matched against the query's path member.
    if (q->kind == FLASHCACHE_QUERY_UUID)
        return q->szPath && f[2] == q->szPath;
    if (q->kind == FLASHCACHE_QUERY_REFERENCE) {
        // Only a query of this kind is the start of the larger FLASHCACHE_QUERY_REF, so the kind
        // has to be checked before the cast.
        const char* ref = reinterpret_cast<const FLASHCACHE_QUERY_REF*>(q)->szReference;
        return ref && f[4] == ref;
    }
    return false;
}

}  // namespace

extern "C" {

#ifndef FAKE_OMIT_KIVOFlashCacheRamNeedGet
int KIVOFlashCacheRamNeedGet(uint64_t ullCacheBytes, uint64_t ullBlockSize, int reserved, PFLASHCACHE_RAM_NEED pNeed)
{
    Record("KIVOFlashCacheRamNeedGet %llu %llu %d", (unsigned long long)ullCacheBytes,
           (unsigned long long)ullBlockSize, reserved);
    // Filled in whatever the scripted result is, so a failing call still writes its output.
    pNeed->ullRamBytes = std::strtoull(First("ram", "0").c_str(), nullptr, 10);
    return Result("KIVOFlashCacheRamNeedGet");
}
#endif

int KIVOFlashCacheCountByMemSize(uint64_t ullRamBytes, uint64_t ullBlockSize, int reserved, uint64_t* pullCacheBytes)
{
    Record("KIVOFlashCacheCountByMemSize %llu %llu %d", (unsigned long long)ullRamBytes,
           (unsigned long long)ullBlockSize, reserved);
    *pullCacheBytes = std::strtoull(First("bymem", "0").c_str(), nullptr, 10);
    return Result("KIVOFlashCacheCountByMemSize");
}

int KIVOFlashCacheCreate(const FLASHCACHE_CREATE_REQ* pReq, char* szDev, int cbDev)
{
    Record("KIVOFlashCacheCreate %s %s %llu %llu %d", Or(pReq->szCacheDev), Or(pReq->szBackingDev),
           (unsigned long long)pReq->ullReserved, (unsigned long long)pReq->ullMaxCacheKB, cbDev);
    // The name is cut to the caller's buffer, and it is written even when the result reports an
    // error.
    std::snprintf(szDev, static_cast<size_t>(cbDev), "%s", First("create.out", "/dev/mapper/fcache0").c_str());
    return Result("KIVOFlashCacheCreate");
}

int KIVOFlashCacheConfigSet(const FLASHCACHE_CONFIG* c)
{
    Record("KIVOFlashCacheConfigSet %s|%s|%s|%s|%s", Or(c->szSSDUuid), Or(c->szCacheDev), Or(c->szSpaceUuid),
           Or(c->szBackingDev), Or(c->szReference));
    // Read before the file is touched, so a scripted failure leaves the stored configurations as
    // they were.
    const int r = Result("KIVOFlashCacheConfigSet");
    if (r < 0)
        return r;
    std::vector<std::string> kept;
    // The space uuid is the key: an old line for the same space is dropped and the new one goes to
    // the end. With spaces A and B stored, setting A again leaves B, A.
    for (const auto& l : Lines("configs"))
        if (Fields(l)[2] != Or(c->szSpaceUuid))
            kept.push_back(l);
    kept.push_back(std::string(Or(c->szSSDUuid)) + "|" + Or(c->szCacheDev) + "|" + Or(c->szSpaceUuid) + "|" +
                   Or(c->szBackingDev) + "|" + Or(c->szReference));
    WriteConfigs(kept);
    return r;
}

// Turns the stored lines into a linked list in file order. The caller owns it and releases it with
// KIVOFlashCacheConfigFree.
int KIVOFlashCacheConfigGet(void* pReserved, PFLASHCACHE_CONFIG* ppSet)
{
    Record("KIVOFlashCacheConfigGet");
    const int r = Result("KIVOFlashCacheConfigGet");
    if (r < 0)
        return r;
    PFLASHCACHE_CONFIG head = nullptr;
    // Points at the link to fill next, first head and then each node's pNext, so the first node
    // needs no special case.
    PFLASHCACHE_CONFIG* tail = &head;
    for (const auto& l : Lines("configs")) {
        const auto f = Fields(l);
        // Zeroed memory leaves pNext null, which ends the list at the last node.
        auto* c = static_cast<PFLASHCACHE_CONFIG>(std::calloc(1, sizeof(FLASHCACHE_CONFIG)));
        c->szSSDUuid = strdup(f[0].c_str());
        c->szCacheDev = strdup(f[1].c_str());
        c->szSpaceUuid = strdup(f[2].c_str());
        c->szBackingDev = strdup(f[3].c_str());
        c->szReference = strdup(f[4].c_str());
        *tail = c;
        tail = &c->pNext;
    }
    *ppSet = head;
    // The scripted result, 0 by default, and not the number of entries; with nothing stored,
    // *ppSet is null.
    return r;
}

// Releases the strings and then the node, matching the strdup and calloc of
// KIVOFlashCacheConfigGet. A null set is only recorded.
void KIVOFlashCacheConfigFree(PFLASHCACHE_CONFIG pSet)
{
    Record("KIVOFlashCacheConfigFree");
    while (pSet) {
        // Fetched before the node is freed.
        PFLASHCACHE_CONFIG n = pSet->pNext;
        for (char* s : {pSet->szSSDUuid, pSet->szCacheDev, pSet->szSpaceUuid, pSet->szBackingDev, pSet->szReference})
            std::free(s);
        std::free(pSet);
        pSet = n;
    }
}

// Looks through the list it is given, not the stored file, and only by space uuid; any other kind
// finds nothing. The match points into pSet, so it must not be freed on its own or used after the
// set is.
int KIVOFlashCacheConfSearch(const FLASHCACHE_QUERY* q, PFLASHCACHE_CONFIG pSet, PFLASHCACHE_CONFIG* ppFound)
{
    Record("KIVOFlashCacheConfSearch %d %s", q->kind, Or(q->szPath));
    for (PFLASHCACHE_CONFIG c = pSet; c; c = c->pNext)
        if (q->kind == FLASHCACHE_QUERY_UUID && q->szPath && c->szSpaceUuid && !std::strcmp(c->szSpaceUuid, q->szPath)) {
            *ppFound = c;
            return 1;
        }
    return 0;
}

int KIVOFlashCacheConfigDelete(const FLASHCACHE_QUERY* q)
{
    // The reference lies beyond the plain query, so it is read for that kind only and recorded as
    // (null) otherwise.
    const char* ref = q->kind == FLASHCACHE_QUERY_REFERENCE ? reinterpret_cast<const FLASHCACHE_QUERY_REF*>(q)->szReference
                                                            : nullptr;
    Record("KIVOFlashCacheConfigDelete %d %s %s", q->kind, Or(q->szPath), Or(ref));
    const int r = Result("KIVOFlashCacheConfigDelete");
    if (r < 0)
        return r;
    std::vector<std::string> kept;
    // A query of any other kind matches no line, so everything is kept. The result does not tell
    // whether a line was removed.
    for (const auto& l : Lines("configs"))
        if (!Matches(Fields(l), q))
            kept.push_back(l);
    WriteConfigs(kept);
    return r;
}

int KIVOFlashCacheStatGet(const FLASHCACHE_QUERY* q, PFLASHCACHE_STAT* ppStat)
{
    Record("KIVOFlashCacheStatGet %d %s", q->kind, Or(q->szPath));
    const int r = Result("KIVOFlashCacheStatGet", 1);
    // Only a positive result comes with a record, which the caller then owns; with 0 or less,
    // *ppStat is left untouched.
    if (r > 0) {
        auto* s = static_cast<PFLASHCACHE_STAT>(std::calloc(1, sizeof(FLASHCACHE_STAT)));
        s->szSSDSpacePath = strdup(First("stat.out", "/dev/md9").c_str());
        *ppStat = s;
    }
    return r;
}

void KIVOFlashCacheStatFree(PFLASHCACHE_STAT* ppStat)
{
    Record("KIVOFlashCacheStatFree");
    // Takes the address of the caller's pointer and clears it, so a second call frees nothing
    // twice.
    if (ppStat && *ppStat) {
        std::free((*ppStat)->szSSDSpacePath);
        std::free(*ppStat);
        *ppStat = nullptr;
    }
}

int KIVOFlashCacheDelete(const char* szDev, PFLASHCACHE_STAT pStat)
{
    // The record tells a missing statistics record from one without a path. The stored
    // configurations stay; they are removed by KIVOFlashCacheConfigDelete.
    Record("KIVOFlashCacheDelete %s %s", Or(szDev), pStat ? Or(pStat->szSSDSpacePath) : "(no statistics)");
    return Result("KIVOFlashCacheDelete");
}

}  // extern "C"
