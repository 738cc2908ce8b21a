/*
 * Reads the account files as plain text, without the library's own readers, and turns them into
 * lists of problems or sets of facts that a crash test can compare. SweepAndJudge drives the work:
 * for each crash point it has a forked child make a text report, and JudgeReport matches that text
 * in the parent with the facts before and after the change. UserFacts gives facts in the form
 * those sets need, and AccountProblems names entries that point to no account. WriteNamedAccounts
 * lays down a device with hashes that HashesOf can check, and TreeSnapshot puts whole folders back
 * between runs. State passes between these steps through the files themselves, so the device must
 * be written before facts or a snapshot are taken.
 */
#include "account_state.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash_points.h"
#include "devroot.h"
#include "kivo_ftp.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kivo_user_set.h"
#include "kvlib_mresult.h"
#include "kvlib_settings.h"

namespace kivo::test {

// Keeps empty fields, the last one too: "a:b:" gives "a", "b" and "", and an empty line gives one
// empty field. There is thus at least one field, but a caller that wants field n must know that
// the line has n colons.
std::vector<std::string> ColonFields(const std::string& line)
{
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
        const size_t c = line.find(':', at);
        f.push_back(line.substr(at, c == std::string::npos ? std::string::npos : c - at));
        if (c == std::string::npos)
            return f;
        at = c + 1;
    }
}

// Drops empty items, so "a,,b" gives two, and callers may look at an item's first character
// without a check. Blanks around an item stay part of it.
std::vector<std::string> CommaItems(const std::string& list)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string s; std::getline(in, s, ',');)
        if (!s.empty())
            items.push_back(s);
    return items;
}

std::map<std::string, std::string> LinesByName(const std::string& path)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(ReadFile(path));
    // A line without a colon is stored under its whole text, because find then gives npos. emplace
    // does not replace, which is why the first of two lines with the same name stays.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.emplace(line.substr(0, line.find(':')), line);
    return lines;
}

std::map<std::string, std::vector<std::string>> GroupMembers()
{
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& [name, line] : LinesByName("/etc/group")) {
        const std::vector<std::string> f = ColonFields(line);
        // The members are the fourth field. A line with fewer fields still gets an entry with no
        // members, so the group counts as existing when "@group" entries are checked.
        groups[name] = f.size() > 3 ? CommaItems(f[3]) : std::vector<std::string>{};
    }
    return groups;
}

// Walks the file line by line and remembers the section it is in. With the device of
// WriteNamedAccounts, "docs/write list" holds alice and Bob, and "docs/read list" holds "@staff".
std::map<std::string, std::vector<std::string>> ShareLists()
{
    std::map<std::string, std::vector<std::string>> lists;
    std::istringstream in(ReadFile(SZF_SHARE_CONF));
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            // For "[docs]" the bracket is found at 5, so 4 characters from position 1 are taken:
            // "docs".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (section == "global" || eq == std::string::npos)
            continue;
        // Strips leading tabs only. In "\tread list=@staff" the key starts at 1 and '=' is at 10,
        // which gives the 9 characters "read list". The search for a non-tab cannot fail here,
        // since the '=' itself is one.
        const std::string key = line.substr(line.find_first_not_of('\t'), eq - line.find_first_not_of('\t'));
        if (key != "invalid users" && key != "valid users" && key != "read list" && key != "write list" &&
            key != "forbidden")
            continue;
        // Taking the reference creates the entry, so a key with an empty list still appears in the
        // result. A section or key that comes twice adds to the same list.
        std::vector<std::string>& items = lists[section + "/" + key];
        for (const std::string& item : CommaItems(line.substr(eq + 1)))
            if (item != "nobody")
                items.push_back(item);
    }
    return lists;
}

// A folder that cannot be opened counts as empty, so callers can walk folders that were never made
// without a check of their own.
std::set<std::string> FolderEntries(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(d);
    return names;
}

// Empty lines inside the text are kept, but a final line end does not add one: "a\n\nb\n" gives
// "a", "" and "b". A last line without its line end is still returned.
std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

std::vector<std::string> FileLines(const std::string& path)
{
    return TextLines(ReadFile(path));
}

// Each check compares names in one file with the names passwd holds, so passwd is the measure for
// the others. An empty result means that none of the checks found anything. Names are compared
// exactly, except for the chroot list.
std::vector<std::string> AccountProblems(bool bLists)
{
    std::vector<std::string> p;
    const auto passwd = LinesByName(SZF_PASSWD), shadow = LinesByName(SZF_SHADOW),
               smb = LinesByName(SZF_SMBPASSWD);
    // Used for the chroot list alone, whose lines may differ from passwd in letter case. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    const auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::set<std::string> names;
    for (const auto& [name, line] : passwd) {
        names.insert(upper(name));
        if (!shadow.count(name))
            p.push_back(name + " has no shadow line");
        const std::vector<std::string> f = ColonFields(line);
        // The size check keeps a short passwd line from being read past its end. An SMB line is
        // asked for from uid 1024 up, so sysd with 1000 passes without one while admin with 1024
        // does not.
        if (f.size() > 2 && std::atoi(f[2].c_str()) >= 1024 && !smb.count(name))
            p.push_back(name + " has no SMB line");
    }
    for (const auto& [name, line] : smb)
        if (!passwd.count(name))
            p.push_back("an SMB line of " + name + ", who is not in passwd");
    if (FileExists("/etc/.kivoaccounts.intent"))
        p.push_back("a change is still pending");
    // The checks below cover the groups, shares, folders and service lists. A caller whose change
    // touches only the account files leaves them out.
    if (!bLists)
        return p;
    const auto groups = GroupMembers();
    for (const auto& [g, members] : groups)
        for (const std::string& m : members)
            if (!passwd.count(m))
                p.push_back("group " + g + " names " + m);
    for (const auto& [key, items] : ShareLists())
        for (const std::string& i : items)
            if (i[0] == '@' ? !groups.count(i.substr(1)) : !passwd.count(i))
                p.push_back(key + " names " + i);
    for (const char* dir : {SZF_USER_PREFERENCE_DIR, SZ_USER_HOMES_DIR})
        for (const std::string& e : FolderEntries(dir))
            if (!passwd.count(e))
                p.push_back(std::string(dir) + "/" + e + " belongs to no user");
    for (const std::string& line : FileLines(SZF_FTP_CHROOT))
        if (!names.count(upper(line)))
            p.push_back("chroot line " + line);
    // The name is what stands before '=', so "alice=3" is checked as "alice".
    for (const std::string& line : FileLines(SZF_VPN_PRIVILEGE))
        if (!passwd.count(line.substr(0, line.find('='))))
            p.push_back("VPN privilege " + line);
    return p;
}

// Runs in the test process, not in the child that made the report, so the failures it adds are
// counted by the test. The "= " lines go into a set, so their order and repeats do not matter.
int JudgeReport(const std::string& report, const std::set<std::string>& before, const std::set<std::string>& after,
                std::vector<std::string>* pOther)
{
    std::set<std::string> now;
    for (const std::string& line : TextLines(report)) {
        if (line.compare(0, 2, "= ") == 0)
            now.insert(line.substr(2));
        else if (line.compare(0, 2, "! ") == 0)
            ADD_FAILURE() << line.substr(2);
        else if (pOther)
            pOther->push_back(line);
    }
    // The facts must match one side as a whole; a mix of old and new facts is a failure. When
    // before and after are equal the answer is 1, so a change that alters no facts counts as done.
    if (now == before || now == after)
        return now == after ? 1 : 0;
    std::string d = "neither before nor after:";
    for (const std::string& x : now)
        d += "\n  " + x + (before.count(x) ? "" : "  (not before)") + (after.count(x) ? "" : "  (not after)");
    // Facts found in the report are marked above. This adds the facts of the old state that are
    // missing from both the report and the new state.
    for (const std::string& x : before)
        if (!now.count(x) && !after.count(x))
            d += "\n  - " + x + "  (only before)";
    ADD_FAILURE() << d;
    return -1;
}

void SweepAndJudge(const std::string& what, const std::function<void()>& prepare, const std::function<int()>& op,
                   const std::function<std::string()>& report, const std::set<std::string>& before,
                   const std::set<std::string>& after,
                   const std::function<void(const std::vector<std::string>&)>& other, const PowerCut* power)
{
    HoldToPowerCuts();
    int nBefore = 0, nAfter = 0;
    const int swept = SweepCrashPoints(prepare, op, [&](int k, const CrashRun& run) {
        // Every failure raised in this callback, also inside JudgeReport, then carries the crash
        // point and the place of the kill.
        SCOPED_TRACE("killed before " + std::to_string(k) + ": " + run.at);
        // An operation that was not killed ran to its end, so it has to succeed.
        if (!run.killed) {
            EXPECT_EQ(run.exitCode, 0);
        }
        std::vector<std::string> lines;
        // The report runs in a child, so whatever it opens or caches in memory is gone before the
        // next crash point. An answer of -1 adds to neither counter; JudgeReport has already
        // failed the test for it.
        const int judged = JudgeReport(InChildReport(report), before, after, &lines);
        nBefore += judged == 0;
        nAfter += judged == 1;
        if (other)
            other(lines);
    }, 5000, power);
    std::printf("%s: %d crash points, %d left it undone, %d done\n", what.c_str(), swept, nBefore, nAfter);
    // Without this a sweep in which the operation never took effect would pass, since each of its
    // points would match the state before.
    EXPECT_GT(nAfter, 0);
}

// The answer is a line for JudgeReport and not a gtest assertion, because this is meant for a
// report in a forked child, where a failed assertion would not reach the test process.
std::string LookUpAUser()
{
    PKIVOUSER u = nullptr;
    const int rc = KIVOUserGet("root", &u);
    KIVOUserFree(u);
    return rc == 0 ? "" : "! the next operation failed\n";
}

// The child writes its text to a pipe and the parent reads until the pipe closes. A child that is
// killed or exits with an error adds a "! " line, which JudgeReport turns into a test failure.
std::string InChildReport(const std::function<std::string()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "! no pipe\n";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = fn();
        // write may take only part of the text, so it is repeated from where the last one stopped.
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork; a normal
        // exit could run the former and print buffered output a second time.
        _exit(0);
    }
    // The parent has to close its own write end, or the read below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // The pipe is emptied before waitpid. The other way round, a report larger than the pipe's
    // buffer would block the child in write while the parent waits for it.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        text += "! the judging process did not end well\n";
    return text;
}

// Passes the stored hash as the second argument, so that the password is hashed with the same salt
// and the result can be compared as text. Both hashes must match: a change that reached shadow but
// not the SMB file makes this false for the old and the new password alike.
bool HashesOf(const std::string& password, const std::string& shadowHash, const std::string& ntHash)
{
    const char* crypted = SzSDKIWrapMD5Encrypt(password.c_str(), shadowHash.c_str());
    char nt[33];
    return crypted && shadowHash == crypted && USERINTHashHex(password.c_str(), nt) == 0 && ntHash == nt;
}

std::vector<int> UserCacheNameFds()
{
    std::vector<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec).string();
        // The reader's currency test holds the file by its path only (O_PATH).
        const int fd = std::stoi(e.path().filename().string());
        // The kernel adds " (deleted)" to the link of a removed file, so a descriptor still open
        // on a replaced cache file does not match. A link that cannot be read is passed over
        // through ec instead of an exception.
        if (!ec && target.ends_with(".db.user.name.2661") && (fcntl(fd, F_GETFL) & O_PATH) == 0)
            fds.push_back(fd);
    }
    return fds;
}

// Builds one user per item and hands them over in a single call, with the old names in a parallel
// array at the same index. The answer is -1, without any call to KIVOUserSet, when a user could
// not be allocated.
int RunUserBatch(const std::vector<BatchItem>& items)
{
    std::vector<char*> olds;
    std::vector<PKIVOUSER> users;
    int ret = -1;
    for (const BatchItem& it : items) {
        PKIVOUSER u = nullptr;
        if (KIVOUserAlloc(&u, it.name, it.password ? it.password : "", -1, -1, "", "", "/bin/sh", -1, 0, "") != 0)
            break;
        // The user is allocated with an empty password and the field is cleared afterwards, so
        // that KIVOUserSet can tell "keep the hashes" (null) from a password that is empty.
        if (!it.password)
            u->szPasswd = nullptr;
        olds.push_back(const_cast<char*>(it.old));
        users.push_back(u);
    }
    // The sizes differ only when the loop stopped early; a partial batch is not sent. The users
    // made so far are freed below in either case.
    if (users.size() == items.size()) {
        PKVLIBMRESULT r = KVLIBCMResultAlloc();
        ret = KIVOUserSet(olds.data(), users.data(), static_cast<int>(users.size()), &r);
        KVLIBCMResultFree(r);
    }
    for (PKIVOUSER u : users)
        KIVOUserFree(u);
    return ret;
}

namespace {

struct Account {
    const char* name;
    int uid;
    const char* password;  // none: a system account without an SMB line
};
constexpr Account kAccounts[] = {{"root", 0, ""},           {"sysd", 1000, ""},          {"admin", 1024, "Adm-pw"},
                                 {"guest", 1025, "Guest-pw"}, {"alice", 1026, "Alice-1"}, {"Bob", 1027, "Bob-1"}};

// The account files with real hashes, made once: crypt is slow.
struct AccountTexts {
    std::string passwd, shadow, misc, smb;
};
// The static is filled on the first call and then reused, so the hashes stay the same for the
// whole process and facts taken from two writes of the device agree.
const AccountTexts& Texts()
{
    static const AccountTexts t = [] {
        AccountTexts t;
        // 1027 is the highest uid in kAccounts but is not taken from it; a new row there leaves
        // this number as it is.
        t.misc = "#$_@UID__INDEX@_$1027$\n# record user misc, format \"user_name:user_privilege:user_mail\"\n";
        for (const Account& a : kAccounts) {
            const std::string name = a.name, uid = std::to_string(a.uid);
            t.passwd += name + ":x:" + uid + ":100::" SZ_USER_HOMES_DIR "/" + name + ":/bin/sh\n";
            // An account without a password gets "*", which no hash equals. It also gets no misc
            // line and no SMB line, since the loop goes on to the next account right after this.
            const std::string hash = *a.password ? SzSDKIWrapMD5Encrypt(a.password, "") : "*";
            t.shadow += name + ":" + hash + ":19000:0:99999:7:::\n";
            if (!*a.password)
                continue;
            t.misc += name + ":0:" + name + "@example.com\n";
            char lm[33], nt[33];
            USERILMHashHex(a.password, lm);
            USERINTHashHex(a.password, nt);
            t.smb += name + ":" + uid + ":" + lm + ":" + nt + ":[U          ]:LCT-5F000000:\n";
        }
        return t;
    }();
    return t;
}

}  // namespace

// Overwrites the files but does not clear the preference and home folders, so entries left there
// by an earlier test stay. alice and Bob appear in each kind of list that UserFacts reads, which
// lets a rename or removal show in all of them.
void WriteNamedAccounts(const std::string& info, bool vpnOpen)
{
    WriteFile(KVLIB_SZF_KIVOINFO, info);
    WriteFile("/etc/TZ", "UTC0\n");
    const AccountTexts& t = Texts();
    WriteFile(SZF_PASSWD, t.passwd);
    WriteFile(SZF_SHADOW, t.shadow, 0600);
    WriteFile(SZF_KIVOUSER, t.misc);
    WriteFile(SZF_SMBPASSWD, t.smb, 0600);
    WriteFile(SZF_APPPRIVILEGE, "ALICE:KIVO.FTP\n");
    WriteFile(SZF_GROUP, "#$_@GID__INDEX@_$65540$\nusers:x:100:\nadministrators:x:101:admin,alice\n"
                         "smmsp:x:25:\nstaff:x:65540:alice,Bob\n");
    WriteFile(SZF_GROUP_DESC, "staff:The staff\n");
    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
                              "[docs]\n\tpath=/volume1/docs\n\tguest ok=no\n\twriteable=no\n"
                              "\twrite list=alice,Bob\n\tread list=@staff\n"
                              "[pub]\n\tpath=/volume1/pub\n\tguest ok=no\n\twriteable=no\n"
                              "\tinvalid users=Bob\n\tread list=alice\n");
    WriteFile(SZF_FTP_CHROOT, "alice\nBob\n");
    WriteFile(SZF_VPN_CONF, vpnOpen ? "privilege_enable=\"no\"\n" : "privilege_enable=\"yes\"\n");
    WriteFile(SZF_VPN_PRIVILEGE, "alice=3\nBob=1\n");
    for (const auto& [name, uid] : {std::pair{"alice", 1026}, {"Bob", 1027}}) {
        WriteFile(std::string(SZF_USER_PREFERENCE_DIR "/") + name + "/owner", name);
        const std::string home = std::string(SZ_USER_HOMES_DIR "/") + name;
        WriteFile(home + "/note", name);
        // UserFacts reports the owner of a home folder, so it must be the user's uid and not that
        // of the test process.
        EXPECT_EQ(chown(home.c_str(), uid, 100), 0) << home;
    }
}

// The lists are searched even for a name that passwd does not hold, so what a removed user leaves
// behind shows up as facts. For alice on the device of WriteNamedAccounts the facts include
// "passwd alice uid 1026", "group staff alice", "list docs/write list alice" and "vpn alice 3".
std::set<std::string> UserFacts(const std::vector<std::string>& names, const std::vector<std::string>& passwords,
                                bool bLists)
{
    std::set<std::string> f;
    const auto passwd = LinesByName(SZF_PASSWD), shadow = LinesByName(SZF_SHADOW), smb = LinesByName(SZF_SMBPASSWD);
    const auto groups = GroupMembers();
    const auto lists = ShareLists();
    const auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (const std::string& n : names) {
        if (passwd.count(n)) {
            f.insert("passwd " + n + " uid " + ColonFields(passwd.at(n))[2]);
            // "?" stays when either hash line is missing or when no given password fits both.
            // Callers should therefore pass the old and the new password to tell the two states
            // apart.
            std::string pw = "?";
            if (shadow.count(n) && smb.count(n))
                for (const std::string& p : passwords)
                    if (HashesOf(p, ColonFields(shadow.at(n))[1], ColonFields(smb.at(n))[3]))
                        pw = p;
            f.insert("password " + n + " " + pw);
        }
        if (!bLists)
            continue;
        for (const auto& [g, members] : groups)
            if (has(members, n))
                f.insert("group " + g + " " + n);
        for (const auto& [key, items] : lists)
            if (has(items, n))
                f.insert("list " + key + " " + n);
        const std::string pref = std::string(SZF_USER_PREFERENCE_DIR "/") + n;
        if (FileExists(pref))
            f.insert("pref " + n + " of " + ReadFile(pref + "/owner"));
        const std::string home = std::string(SZ_USER_HOMES_DIR "/") + n;
        if (FileExists(home))
            f.insert("home " + n + " uid " + std::to_string(Lstat(home).st_uid) + " note " +
                     (FileExists(home + "/note") ? ReadFile(home + "/note") : "none"));
        for (const std::string& line : FileLines(SZF_FTP_CHROOT))
            if (strcasecmp(line.c_str(), n.c_str()) == 0)
                f.insert("chroot " + n);
        // The '=' is part of the comparison, so the name "al" does not match "alice=3".
        for (const std::string& line : FileLines(SZF_VPN_PRIVILEGE))
            if (line.compare(0, n.size() + 1, n + "=") == 0)
                f.insert("vpn " + n + " " + line.substr(n.size() + 1));
    }
    return f;
}

// Walks the folders with a stack instead of recursion. A folder is recorded before its content is
// read, which gives the order Restore relies on. The roots themselves are not recorded, so their
// own mode and times are not put back. No root may lie inside another: its folders and links would
// be recorded twice, and making them a second time would fail.
TreeSnapshot::TreeSnapshot(std::vector<std::string> roots) : roots_(std::move(roots))
{
    std::vector<std::string> todo(roots_.rbegin(), roots_.rend());
    while (!todo.empty()) {
        // A copy, since the push_back below may move the elements of the stack.
        const std::string dir = todo.back();
        todo.pop_back();
        for (const std::string& name : FolderEntries(dir)) {
            const std::string path = dir + "/" + name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            Entry e{path, "", st.st_mode, st.st_uid, st.st_gid, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = readlink(path.c_str(), target, sizeof target);
                // readlink does not end the target with a zero byte, so its length comes from the
                // return value.
                e.content.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
            } else if (S_ISREG(st.st_mode)) {
                e.content = ReadFile(path);
            } else if (S_ISDIR(st.st_mode)) {
                todo.push_back(path);
            }
            entries_.push_back(std::move(e));
        }
    }
}

// The roots must still exist, as only what is inside them is made again. Everything in them is
// removed first, so files that a test added do not survive.
void TreeSnapshot::Restore() const
{
    for (const std::string& root : roots_)
        for (const std::string& name : FolderEntries(root))
            RemoveAll(root + "/" + name);
    std::vector<const Entry*> dirs;
    for (const Entry& e : entries_) {
        if (S_ISLNK(e.mode)) {
            EXPECT_EQ(symlink(e.content.c_str(), e.path.c_str()), 0) << e.path;
        } else if (S_ISDIR(e.mode)) {
            // Made with 0700 so that entries can be created inside; the recorded mode follows with
            // the chmod below.
            EXPECT_EQ(mkdir(e.path.c_str(), 0700), 0) << e.path;
            dirs.push_back(&e);
        } else if (S_ISREG(e.mode)) {
            WriteFile(e.path, e.content, e.mode & 07777);
        } else {
            continue;
        }
        // The owner is set before the mode because a chown can clear the set-user-ID and
        // set-group-ID bits. lchown changes a link itself and not its target.
        EXPECT_EQ(lchown(e.path.c_str(), e.uid, e.gid), 0) << e.path;
        // chmod would follow a link and change its target, so links get their owner back but
        // neither mode nor time.
        if (!S_ISLNK(e.mode)) {
            EXPECT_EQ(chmod(e.path.c_str(), e.mode & 07777), 0) << e.path;
            // UTIME_OMIT leaves the access time alone; only the modification time is put back, to
            // the nanosecond.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(e.mtimeSec), static_cast<long>(e.mtimeNsec)}};
            EXPECT_EQ(utimensat(AT_FDCWD, e.path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << e.path;
        }
    }
    // A folder's time again once its entries are made.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                           {static_cast<time_t>((*it)->mtimeSec), static_cast<long>((*it)->mtimeNsec)}};
        utimensat(AT_FDCWD, (*it)->path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

}  // namespace kivo::test
