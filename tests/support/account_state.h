// The account files as a reader outside the library sees them, for the
// tests that kill a change at every moment and then judge what stays: who
// passwd names, what shadow and the SMB password file hold for each, who
// the groups and the share lists name, and what stands under the account
// folders.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crash_points.h"

namespace kivo::test {

// The lines of a colon file by their first field (lines beginning with '#'
// left out); a name given twice keeps its first line.
std::map<std::string, std::string> LinesByName(const std::string& path);
// The colon fields of a line.
std::vector<std::string> ColonFields(const std::string& line);
// The entries of a comma list, empty ones left out.
std::vector<std::string> CommaItems(const std::string& list);

// Group name -> members, from "/etc/group".
std::map<std::string, std::vector<std::string>> GroupMembers();

// Every user list of smb.conf's shares: "share/key" -> its entries, "nobody"
// left out ("@" marks a group).
std::map<std::string, std::vector<std::string>> ShareLists();

// The entries of a folder ("." and ".." left out); none when it is missing.
std::set<std::string> FolderEntries(const std::string& dir);

// The lines of a text (of a file), without their line ends.
std::vector<std::string> TextLines(const std::string& text);
std::vector<std::string> FileLines(const std::string& path);

// What names an account that is not there, one sentence each: a user of
// passwd without her shadow line (or her SMB line, from uid 1024), an SMB
// line of no user, a pending change; with bLists, also a member, a share
// list entry ("@" a group), a home or preference folder, a chroot line or a
// VPN privilege of no user.
std::vector<std::string> AccountProblems(bool bLists);

// Runs fn in a forked child and gives the text it answers (a sweep judges
// a crash point in one process of its own: forks are dear under the
// sanitizers).
std::string InChildReport(const std::function<std::string()>& fn);

// Judges the report of a crash point's next operation: its "= fact" lines
// must be the facts before the change or those after it, each "! problem"
// line fails the test, and the other lines go to *pOther. 0 before, 1 after,
// -1 neither.
int JudgeReport(const std::string& report, const std::set<std::string>& before, const std::set<std::string>& after,
                std::vector<std::string>* pOther = nullptr);

// A sweep of a change's crash points, judged as a reader sees them: for
// every k, prepare(), op killed before its k-th name change, then report()
// in one other process (it runs the next account operation and tells what
// stays, for JudgeReport), and other() with the report's other lines. Says
// how many points left the change undone or done; some point must finish it.
// With power, the volumes' power is cut at each point too (crash_points.h).
void SweepAndJudge(const std::string& what, const std::function<void()>& prepare, const std::function<int()>& op,
                   const std::function<std::string()>& report, const std::set<std::string>& before,
                   const std::set<std::string>& after,
                   const std::function<void(const std::vector<std::string>&)>& other = nullptr,
                   const PowerCut* power = nullptr);

// The next account operation of a report, a user lookup (which finishes a
// pending change first): "" or a problem line when it fails.
std::string LookUpAUser();

// True when the MD5-crypt hash and the NT hash of the SMB line are both
// made from the password.
bool HashesOf(const std::string& password, const std::string& shadowHash, const std::string& ntHash);

// The descriptors of this process that open the user cache's name file: a
// reader that keeps its cache between lookups holds one.
std::vector<int> UserCacheNameFds();

// One item of a user-set batch: the old name (nullptr for a new user), the
// new name and the password (nullptr keeps the stored hashes).
struct BatchItem {
    const char* old;
    const char* name;
    const char* password;
};
// KIVOUserSet of the items (new ids, gid 100): its answer.
int RunUserBatch(const std::vector<BatchItem>& items);

// A small device whose users carry their names everywhere: root, sysd
// (1000), admin (1024, "Adm-pw"), guest (1025, "Guest-pw"), alice (1026,
// "Alice-1", an administrator, privileges KIVO.FTP) and Bob (1027, "Bob-1")
// with real hashes; the groups administrators and staff; shares docs and
// pub naming them (and @staff); the FTP chroot list; VPN privileges alice=3
// and Bob=1 ("privilege_enable" "no" when vpnOpen, so that new users get a
// line); preference folders and home folders (theirs) holding a file that
// names their first owner ("owner", "note"). info: the device settings.
void WriteNamedAccounts(const std::string& info, bool vpnOpen);

// What the files say of each name, one sentence each: "passwd N uid U",
// "password N P" (the one of passwords both its shadow and its NT hash are
// made of, "?" for none), and with bLists "group G N", "list SHARE/KEY N",
// "pref N of OWNER", "home N uid U note NOTE" ("none" without one),
// "chroot N" and "vpn N VALUE".
std::set<std::string> UserFacts(const std::vector<std::string>& names, const std::vector<std::string>& passwords,
                                bool bLists = true);

// The whole content of some folders (files, folders and links, with their
// owners, modes and times), taken once and laid back as often as wanted: a
// sweep starts every crash point from the same device, its caches current.
class TreeSnapshot {
public:
    explicit TreeSnapshot(std::vector<std::string> roots);
    // Empties the roots and lays back what they held.
    void Restore() const;

private:
    struct Entry {
        std::string path, content;  // a link's content is its target
        unsigned mode, uid, gid;
        long long mtimeSec, mtimeNsec;
    };
    std::vector<std::string> roots_;
    std::vector<Entry> entries_;  // parents before their children
};

}  // namespace kivo::test
