// Helpers shared by the key=value, section and line operations.
#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_string.h"

namespace kivo::core::file {

std::string Trimmed(std::string_view text)
{
    std::string s(text);
    const int n = KVLIBCStrTrimSpace(s.data(), nullptr);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

KeyField SplitKeyField(std::string_view line, std::string_view seps)
{
    size_t pos = 0;
    while (pos <= line.size()) {
        const size_t q = line.find_first_of(seps, pos);
        const size_t end = q == std::string_view::npos ? line.size() : q;
        if (end > pos)
            return KeyField{line.substr(pos, end - pos), q};
        if (q == std::string_view::npos)
            break;
        pos = q + 1;
    }
    return KeyField{};
}

std::string ValueOf(std::string_view line, const KeyField& f)
{
    if (f.keyEnd == std::string_view::npos)
        return {};
    return Trimmed(line.substr(f.keyEnd + 1));
}

bool LineHasKey(std::string_view line, std::string_view key)
{
    if (IsComment(line))
        return false;
    // The trimmed key field can only be the key when the key stands right
    // after the leading "=", blanks and one quote; most lines are settled by
    // that one comparison, without the split and trim.
    if (!key.empty()) {
        const size_t start = line.find_first_not_of("=");
        if (start == std::string_view::npos)
            return false;
        size_t p = line.find_first_not_of(" \t\r\n", start);
        if (p == std::string_view::npos)
            return false;
        const auto keyAt = [&](size_t at) { return line.compare(at, key.size(), key) == 0; };
        if (!keyAt(p) && !(line[p] == '"' && keyAt(p + 1)))
            return false;
    }
    return Trimmed(SplitKeyField(line).raw) == key;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool CheckText(const char* sz)
{
    if (!sz || HasLineBreak(sz)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

bool CheckPair(const char* szKey, const char* szValue)
{
    // A key must read back as itself: no "=", no blanks or quotes that
    // trimming takes off, no comment character in front.
    if (!szKey || !szValue || !*szKey || strchr(szKey, '=') || HasLineBreak(szKey) ||
        HasLineBreak(szValue) || IsComment(szKey) || Trimmed(szKey) != szKey) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

bool CheckHashPairs(PKVLIBSZHASH pHash)
{
    if (!pHash)
        return true;
    for (int i = 0; i < pHash->nBuckets; ++i) {
        const char* key = KVLIBSZHASH_KEY(pHash, i);
        if (key && !CheckPair(key, KVLIBSZHASH_VALUE(pHash, i)))
            return false;
    }
    return true;
}

namespace {
struct FormatParts {
    std::string_view head, mid, tail;  // around the two %s
};

bool SplitFormat(std::string_view f, FormatParts* parts)
{
    size_t conv[2];
    int n = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 >= f.size() || f[i + 1] != 's' || n == 2)
            return false;
        conv[n++] = i++;
    }
    if (n != 2)
        return false;
    const size_t eq = f.find('=', conv[0] + 2);
    const size_t nl = f.find('\n');
    if (eq == std::string_view::npos || eq > conv[1] || nl != f.size() - 1 || nl < conv[1] + 2 ||
        f.find('\r') != std::string_view::npos)
        return false;
    if (parts)
        *parts = {f.substr(0, conv[0]), f.substr(conv[0] + 2, conv[1] - conv[0] - 2),
                  f.substr(conv[1] + 2)};
    return true;
}
}  // namespace

bool ValidPairFormat(const char* szFormat)
{
    return !szFormat || SplitFormat(szFormat, nullptr);
}

bool WritePair(FILE* fp, const char* szFormat, std::string_view key, std::string_view value)
{
    FormatParts p;
    if (!SplitFormat(FormatOrDefault(szFormat), &p)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    // The format is expanded here rather than by printf: it can then never
    // be more than the two strings it places.
    for (std::string_view piece : {p.head, key, p.mid, value, p.tail}) {
        if (!piece.empty() && fwrite(piece.data(), 1, piece.size(), fp) != piece.size()) {
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return false;
        }
    }
    return true;
}

int OpenExisting(const char* szPath, UniqueFile& fp, struct stat& st, bool missingOk)
{
    fp.reset(fopen(szPath, "re"));
    if (!fp) {
        if (missingOk && errno == ENOENT)
            return 1;
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // Only this call reads the stream: no stdio locking on every line.
    __fsetlocking(fp.get(), FSETLOCKING_BYCALLER);
    if (fstat(fileno(fp.get()), &st) != 0) {
        fp.reset();
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        fp.reset();
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    return 0;
}

int ReadPairs(const char* szFile, const char* szSection, PKVLIBSZHASH* ppHash)
{
    if (!szFile || !ppHash || !*ppHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    SzList pair(NewList(512));
    UniqueFile in;
    if (!pair || !(in = OpenForRead(szFile)))
        return -1;
    LineReader lines(in.get());
    std::string_view line;
    bool inside = !szSection;
    while (lines.Next(line)) {
        if (szSection && IsHeader(line)) {
            if (inside)
                break;
            inside = IsHeaderOf(line, szSection);
            continue;
        }
        // Comments stay where they are in every rewrite; read as pairs they
        // would be written back as pairs too.
        if (!inside || IsComment(line))
            continue;
        // A line without "=" is no pair; the splitter records that and it is skipped.
        if (KVLIBCStrSepPair(lines.Data(), pair.addr()) != 0)
            continue;
        const int r = KVLIBCSzHashSetValue(ppHash, KVLIBCSzListGet(pair.get(), 0),
                                           KVLIBCSzListGet(pair.get(), 1));
        KVLIBCSzListRemoveAll(pair.get());
        if (r < 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (lines.Failed()) {
        lines.RecordFailure(ERR_READ_FAILED);
        return -1;
    }
    return (*ppHash)->nItems;
}

int ReadSection(const char* szFile, const char* szSection, SzHash& section)
{
    if (!section) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return KVLIBCFileGetSection(szFile, szSection, section.addr());
}

UniqueFile OpenForRead(const char* szPath)
{
    UniqueFile fp;
    struct stat st;
    OpenExisting(szPath, fp, st);
    return fp;
}

PKVLIBSZLIST NewList(int cb)
{
    PKVLIBSZLIST p = KVLIBCSzListAlloc(cb);
    if (!p)
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
    return p;
}

int Rewriter::Open(const char* szPath, Missing missing, const struct stat* like)
{
    struct stat st;
    const int opened = OpenExisting(szPath, in_, st, missing == kCreate);
    if (opened < 0)
        return -1;
    if (opened == 0) {
        // Small enough for malloc to keep between edits, as the rewrite's are.
        constexpr size_t kInBuffer = 16 * 1024;
        inBuf_.reset(new (std::nothrow) char[kInBuffer]);
        if (inBuf_)
            setvbuf(in_.get(), inBuf_.get(), _IOFBF, kInBuffer);
        return out_.Begin(szPath, &st);
    }
    return out_.Begin(szPath, like, CreateMode());
}

LineReader& Rewriter::Lines()
{
    if (!lines_)
        lines_.emplace(in_.get());
    return *lines_;
}

void Rewriter::Rewind()
{
    lines_.reset();
    rewind(in_.get());
}

int Rewriter::Finish(int readError)
{
    if (ReadFailed()) {
        if (lines_)
            lines_->RecordFailure(readError);
        else
            KVLIBC_ERR_SET(readError);
        out_.Abandon();
        return -1;
    }
    return out_.Commit();
}

mode_t CreateMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace kivo::core::file
