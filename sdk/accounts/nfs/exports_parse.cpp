// Reading exports files.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::nfs {

namespace {

// The flags an entry has before its options are read. An option changes only its own bits, so
// "host(rw)" still has root squash on and subtree checks off.
constexpr int kDefaultFlags = KIVO_NFSEXP_READONLY | KIVO_NFSEXP_ROOTSQUASH | KIVO_NFSEXP_NOSUBTREE;

bool Blank(char c)
{
    // '\r' counts as blank, so a line ending in CRLF leaves nothing stuck to its last token. '\n'
    // never gets here, as the lines are already split.
    return c == ' ' || c == '\t' || c == '\r';
}

bool Number(std::string_view s, int* v)
{
    if (s.empty())
        return false;
    // The whole text must be one decimal int. "12x" fails because p stops before end, though *v is
    // 12 by then, and a number too large for int fails through ec.
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, *v);
    return ec == std::errc() && p == end;
}

// "a-b" or "a".
bool Range(std::string_view s, std::pair<int, int>* r)
{
    // "5-9" gives {5, 9} and "7" gives {7, 7}. A leading minus is taken for the dash, which leaves
    // an empty left side and fails.
    const size_t dash = s.find('-');
    if (dash == std::string_view::npos)
        return Number(s, &r->first) && (r->second = r->first, true);
    return Number(s.substr(0, dash), &r->first) && Number(s.substr(dash + 1), &r->second);
}

// The text of a path token with its octal escapes decoded.
bool Unescape(std::string_view raw, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out->push_back(raw[i]);
            continue;
        }
        // The three digits must lie inside the token: the last one is at i + 3.
        if (i + 3 >= raw.size())
            return false;
        int v = 0;
        for (size_t k = 1; k <= 3; ++k) {
            const char c = raw[i + k];
            if (c < '0' || c > '7')
                return false;
            // For "\040" this runs 0, 4, 32, which is a space.
            v = v * 8 + (c - '0');
        }
        // Three octal digits reach 511, more than a byte holds. NUL is refused here just as
        // ParseExports() refuses it in raw form.
        if (v > 0xFF || v == 0)
            return false;
        out->push_back(static_cast<char>(v));
        i += 3;
    }
    return !out->empty();
}

// Applies one option to e; false for an unknown name or an unreadable value. *list is null
// afterwards unless the option opened a squash list, which tells Options() whether bare ranges may
// follow.
bool Option(std::string_view o, ExportEntry* e, std::vector<std::pair<int, int>>** list)
{
    *list = nullptr;
    const size_t eq = o.find('=');
    const std::string_view name = o.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : o.substr(eq + 1);
    // Keeps "mp" and "mp=" apart, since value is empty for both.
    const bool hasValue = eq != std::string_view::npos;
    // Bits to set and bits to clear for each bare option; as they are applied in turn, "ro,rw"
    // ends up writable. The wdelay pair changes nothing but has to be known, or the line would be
    // refused.
    const struct {
        const char* name;
        int set, clear;
    } kFlags[] = {
        {"ro", KIVO_NFSEXP_READONLY, 0},          {"rw", 0, KIVO_NFSEXP_READONLY},
        {"async", KIVO_NFSEXP_ASYNC, 0},          {"sync", 0, KIVO_NFSEXP_ASYNC},
        {"wdelay", 0, 0},                         {"no_wdelay", 0, 0},
        {"nohide", KIVO_NFSEXP_NOHIDE, 0},        {"hide", 0, KIVO_NFSEXP_NOHIDE},
        {"crossmnt", KIVO_NFSEXP_CROSSMOUNT, 0},  {"insecure", KIVO_NFSEXP_INSECURE, 0},
        {"secure", 0, KIVO_NFSEXP_INSECURE},      {"root_squash", KIVO_NFSEXP_ROOTSQUASH, 0},
        {"no_root_squash", 0, KIVO_NFSEXP_ROOTSQUASH}, {"all_squash", KIVO_NFSEXP_ALLSQUASH, 0},
        {"no_all_squash", 0, KIVO_NFSEXP_ALLSQUASH},   {"subtree_check", 0, KIVO_NFSEXP_NOSUBTREE},
        {"no_subtree_check", KIVO_NFSEXP_NOSUBTREE, 0}, {"insecure_locks", KIVO_NFSEXP_NOAUTHNLM, 0},
        {"no_auth_nlm", KIVO_NFSEXP_NOAUTHNLM, 0},      {"secure_locks", 0, KIVO_NFSEXP_NOAUTHNLM},
        {"auth_nlm", 0, KIVO_NFSEXP_NOAUTHNLM},         {"noacl", KIVO_NFSEXP_NOACL, 0},
        {"no_acl", KIVO_NFSEXP_NOACL, 0},               {"acl", 0, KIVO_NFSEXP_NOACL},
    };
    // Flags are matched only without a value: "ro=1" passes all the tests further down and ends in
    // false.
    if (!hasValue) {
        for (const auto& f : kFlags)
            if (name == f.name) {
                e->flags = (e->flags | f.set) & ~f.clear;
                return true;
            }
        if (name == "mountpoint" || name == "mp") {
            e->mountpoint = true;
            e->mountpointPath.clear();
            return true;
        }
        return false;
    }
    if (name == "anonuid")
        return Number(value, &e->anonuid);
    if (name == "anongid")
        return Number(value, &e->anongid);
    if (name == "fsid") {
        // Set ahead of the two numeric forms, which return early, and taken back for a textual id.
        e->flags |= KIVO_NFSEXP_FSID;
        if (Number(value, &e->fsid))
            return true;
        if (value == "root") {
            e->fsid = 0;
            return true;
        }
        // A text such as "12ab" has already left 12 in fsid; with the flag cleared ClientText()
        // ignores that and writes uuid instead.
        e->flags &= ~KIVO_NFSEXP_FSID;
        e->uuid = value;
        return !value.empty();
    }
    if (name == "mountpoint" || name == "mp") {
        e->mountpoint = true;
        e->mountpointPath = value;
        return true;
    }
    if (name == "refer" || name == "replicas") {
        // ClientText() turns these codes back into refer= and replicas=.
        e->fslocMethod = name == "refer" ? 1 : 2;
        e->fsloc = value;
        return !value.empty();
    }
    // The list is cleared first, so a client's own list replaces one copied from the line's
    // defaults instead of adding to it.
    if (name == "squash_uids" || name == "squash_gids") {
        *list = name == "squash_uids" ? &e->squashUids : &e->squashGids;
        (*list)->clear();
        std::pair<int, int> r;
        // An empty value is valid and leaves the list open for the items after it.
        if (value.empty())
            return true;
        if (!Range(value, &r))
            return false;
        (*list)->push_back(r);
        return true;
    }
    return false;
}

// The options of one client, after the defaults: "opt,opt=value,...".
// A squash list goes on over the items that follow it while they are ranges.
bool Options(std::string_view opts, ExportEntry* e)
{
    // Kept from item to item. In "squash_uids=0-15,20,ro" Option() stores 0-15 and opens the list,
    // 20 is added below as {20, 20}, and "ro" is no range, so it goes to Option(), which closes
    // the list.
    std::vector<std::pair<int, int>>* list = nullptr;
    while (!opts.empty()) {
        const size_t comma = opts.find(',');
        const std::string_view item = opts.substr(0, comma);
        opts = comma == std::string_view::npos ? std::string_view() : opts.substr(comma + 1);
        // Doubled or trailing commas are harmless and do not close an open list.
        if (item.empty())
            continue;
        std::pair<int, int> r;
        if (list && Range(item, &r)) {
            list->push_back(r);
            continue;
        }
        if (!Option(item, e, &list))
            return false;
    }
    return true;
}

// The next token of a line: up to white space, outside double quotes.
bool Token(std::string_view& line, std::string_view* tok)
{
    size_t i = 0;
    while (i < line.size() && Blank(line[i]))
        ++i;
    // With the blanks gone, a token has at least one character, so ParseLine() may call front()
    // and back() on it. A line of blanks gives false.
    line.remove_prefix(i);
    if (line.empty())
        return false;
    // The quotes stay in the token for the caller to strip. An unclosed quote takes in the rest of
    // the line.
    bool quoted = false;
    size_t n = 0;
    for (; n < line.size(); ++n) {
        if (line[n] == '"')
            quoted = !quoted;
        else if (!quoted && Blank(line[n]))
            break;
    }
    *tok = line.substr(0, n);
    line.remove_prefix(n);
    return true;
}

// Reads a path followed by clients and adds one entry for each client. On false, entries of the
// same line may already be in out, so the caller has to discard it.
bool ParseLine(std::string_view line, std::vector<ExportEntry>* out)
{
    std::string_view tok;
    if (!Token(line, &tok))
        return true;
    ExportEntry base;
    base.flags = kDefaultFlags;
    std::string_view rawPath = tok;
    // The size test keeps a lone '"' from counting as both the opening and the closing quote.
    if (rawPath.size() >= 2 && rawPath.front() == '"' && rawPath.back() == '"')
        rawPath = rawPath.substr(1, rawPath.size() - 2);
    // A quote still present here surrounds only part of the path or is unpaired; both are refused.
    if (rawPath.find('"') != std::string_view::npos || !Unescape(rawPath, &base.path))
        return false;
    bool any = false;
    while (Token(line, &tok)) {
        // Changes base itself, so these options reach the clients after this token and not those
        // before it.
        if (tok.front() == '-') {
            if (!Options(tok.substr(1), &base))
                return false;
            continue;
        }
        ExportEntry e = base;
        const size_t open = tok.find('(');
        e.client = std::string(tok.substr(0, open));
        if (open != std::string_view::npos) {
            // For "h(ro)" open is 1 and the size 5, so 2 characters remain: "ro". Testing for ')'
            // first means the size is at least open + 2, which keeps the subtraction from
            // wrapping.
            if (tok.back() != ')' || !Options(tok.substr(open + 1, tok.size() - open - 2), &e))
                return false;
        }
        // "(ro)" without a host means everyone. This has to come before ValidClient(), which
        // refuses an empty name.
        if (e.client.empty())
            e.client = "*";
        if (!ValidClient(e.client))
            return false;
        out->push_back(std::move(e));
        any = true;
    }
    if (!any) {
        // A path without clients is exported to everyone.
        base.client = "*";
        out->push_back(std::move(base));
    }
    return true;
}

}  // namespace

bool ValidClient(std::string_view client)
{
    if (client.empty())
        return false;
    // Blanks, quotes, parentheses, commas, '#' and the backslash are outside this set, and so are
    // bytes above ASCII. ClientText() depends on that, as it writes the client unescaped.
    for (unsigned char c : client) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == '*' || c == '?' || c == '/' || c == ':' || c == '@' ||
                        c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

// Adds to out without clearing it. After false, out may hold the entries read before the bad line
// and must not be written back.
bool ParseExports(std::string_view text, std::vector<ExportEntry>* out)
{
    // No path or client can hold a NUL, and none could be written back.
    if (text.find('\0') != std::string_view::npos) {
        KIVO_LOG(LOG_ERR, "bad exports file: a NUL byte");
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return false;
    }
    std::string joined;
    // A backslash at the end of a line goes on on the next one.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The blank keeps the tokens on both sides of the break apart.
            joined.push_back(' ');
            ++i;
            continue;
        }
        joined.push_back(text[i]);
    }
    std::string_view rest(joined);
    int lineNo = 0;
    while (!rest.empty()) {
        // Counts joined lines: a continued line is one, so the number logged can be lower than the
        // one in the file.
        ++lineNo;
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // A '#' starts a comment even in the middle of a token, except inside quotes, where it
        // belongs to the path.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == '#' && !quoted) {
                line = line.substr(0, i);
                break;
            }
        }
        if (!ParseLine(line, out)) {
            KIVO_LOG(LOG_ERR, "bad exports line %d", lineNo);
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            return false;
        }
    }
    return true;
}

bool ReadExports(const char* szFile, std::vector<ExportEntry>* out, bool* pMissing)
{
    *pMissing = false;
    // Done before opening, so that a missing file also leaves no entries.
    out->clear();
    kivo::UniqueFile fp(std::fopen(szFile, "re"));
    if (!fp) {
        // A missing file counts as success; any other failure to open is an error. errno is read
        // before another call can change it.
        if (errno == ENOENT) {
            *pMissing = true;
            return true;
        }
        KIVO_LOG(LOG_ERR, "%s NOT found, errno=%m", szFile);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        text.append(buf, n);
    // fread gives 0 at the end and on an error alike. Without this test a partly read file would
    // be parsed as whole, and a rewrite would lose the rest.
    if (std::ferror(fp.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return false;
    }
    return ParseExports(text, out);
}

}  // namespace kivo::nfs
