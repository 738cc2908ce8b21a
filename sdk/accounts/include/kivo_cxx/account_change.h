// One change of the account files and of what carries account names (the
// group file, smb.conf, the FTP chroot list, the VPN privileges, the home
// and preference folders, the network-backup account), which a crash either
// completes or leaves undone as a whole.
//
// While a change is open in this process, the writers of those files stage
// their synced new copies in it instead of renaming them, and the folder and
// network-backup steps are recorded. Its commit syncs the folders of the new
// copies, writes the intent record "/etc/.kivoaccounts.intent" (every
// replacement with the identity of the file it replaces, then every step),
// renames the copies in their order, syncs each folder once, runs the steps
// and removes the record. A process killed before the record leaves the old
// files (the caches, stamped with the new copies' time, are built again); one
// killed after it leaves a record that the next account operation finishes
// before it does anything else. Every step can run twice.
// C++ only; not part of the C interface.
#pragma once

#include <string>
#include <sys/types.h>

#include "kivo_cxx/named_lock.h"

#include "kivo_cxx/file_rewrite.h"

namespace kivo::accounts {

inline constexpr const char* kChangeRecord = "/etc/.kivoaccounts.intent";

// The order of the renames of one change. The files of each user (shadow,
// the SMB password file, user-misc, privileges) go before passwd, so that
// passwd never names a user they lack; where a change takes users away,
// they go twice: first holding the old lines beside the new, then, after
// passwd, as they end.
enum Rank : int {
    kRankUserFirst = 0,  // + the file's place: privileges, SMB, shadow, user-misc
    kRankPasswd = 10,
    kRankUserLast = 20,  // + the file's place
    kRankGroup = 30,     // + 0 the group file, 1 the descriptions
    kRankFollower = 40,  // smb.conf, the chroot list, the VPN privileges
};

// Opens a change, or joins the one already open in this process (Outer()
// false: the outer one commits).
class Change {
public:
    Change();
    ~Change();  // an outer change not committed drops what it staged
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    bool Outer() const { return outer_; }
    // Outer: puts everything in place (see above). 0, or -1 with the error
    // state set when the record could not be written: then nothing changed.
    // A failure after the record is logged and left to the next operation.
    int Commit();

private:
    bool outer_ = false;
    bool done_ = false;
};

bool ChangeOpen();

// Puts the new file of rw (written, or synced already) in place: staged in
// the open change (synced, then owned by it; a copy of the same file staged
// at the same rank before is dropped), or committed at once. 0, or -1 with
// the error state set.
int CommitFile(FileRewrite& rw, int rank = kRankFollower);

// The file to read for szPath: its newest copy staged in the open change,
// else szPath.
std::string ReadPath(const char* szPath);

// "/bin/mv" [-f] from to, without a shell, unless the destination exists
// (mv would put the folder inside it) and is not the same folder in another
// case: run now, or at the commit of the open change. The exit status, or
// -1 (0x3A00) when refused; 0 when recorded.
int MoveFolder(const std::string& from, const std::string& to, bool bForce);

// A new user's home folder: made (0755 less the umask) and given to the
// user, or, when it exists, given to her only when it is hers already or
// root's (a folder of another user is left as it is, logged). Run now or at
// the commit. 0, or -1 when it could not be made (logged "mkdir user home
// folder failed. errno:%d, message:%m"): no later home of the batch is made.
int MakeHome(const std::string& path, uid_t uid, gid_t gid);

// The network-backup server's account (KIVONetBackupSetServerPasswd): now,
// or after the renames of the open change.
int NetBackupAccountSet(const char* szOldName, const char* szNewName, const char* szSecret, int op);

// Finishes a change that a killed process left, under the account locks
// (users, groups, shares): before anything else of an account operation.
// Nothing when there is none or a change is open here. -1 when the locks
// could not be had (0x0400), the record is not root's (0x0900) or a rename
// failed (0x2800; the record stays for the next try): the code goes to
// *pErr, the caller's error state is kept. Readers go on; writers stop.
int FinishPendingChange(int* pErr = nullptr);

// The account locks of `bits` for one call, taken after any pending change
// is finished: readers hold them shared and could not finish it themselves.
inline kivo::LockGuard AccountLocks(unsigned bits, bool exclusive)
{
    FinishPendingChange();
    return kivo::LockGuard(bits, exclusive);
}

}  // namespace kivo::accounts
