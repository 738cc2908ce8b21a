// The five account files of a small device, the domain and directory users of
// the name service, and a fresh user cache: what every accounts test starts from.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvlib_szlist.h"

namespace kivo::test {

struct LocalUser {
    std::string name;
    int uid;
    std::string gecos = "";
    std::string misc = "";   // user-misc line after the name ("0:mail"); empty for none
    std::string smb = "yes"; // "yes" for an SMB line
};

// Users of the default fixture: root (0), a system account (1000), the legacy
// 1022, 1023, admin (1024), guest (1025), alice (1026), Bob (1027).
std::vector<LocalUser> DefaultLocalUsers();

// Writes /etc/passwd, /etc/shadow, /etc/kivouser.conf (index line carrying
// nextUid), smbpasswd and /etc/kivoappprivilege.conf for the users.
void WriteAccountFiles(const std::vector<LocalUser>& users, int nextUid = 1027);

// nsswitch.conf with "files extrausers" and the extrausers files: CORP\alice
// (uid 200001, a 9000-byte gecos), bob@corp.example (200002, no shadow entry).
void WriteNameServiceUsers();
// False where the C library cannot load the extrausers module: a statically
// linked program (the board's build run here) sees no domain users or groups.
bool NameServiceVisible();
constexpr const char* kNoNameService =
    "the C library cannot load the extrausers name-service module (static build): "
    "domain users and groups are not visible";

// The items of a string list, in order.
std::vector<std::string> Items(PKVLIBSZLIST pList);

// Removes the live and temporary user cache files.
void RemoveUserCache();

// "/etc/group" of the default fixture: root (0), a system group (1000),
// users (100), administrators (101, admin and alice), staff (65540, alice and
// Bob), the legacy 102; the index line carries 65540. "/etc/group_desc"
// describes staff.
std::string DefaultGroupFile();
void WriteGroupFiles(const std::string& group = DefaultGroupFile(),
                     const std::string& desc = "staff:The staff: all of it\n");
// Removes the live and temporary group cache files.
void RemoveGroupCache();

// Memory file systems over folders of the device root for one test, gone at
// its end: kill and concurrency tests are about processes, not the disk, and
// hundreds of synced account files would take a loaded machine minutes. The
// folders start empty; /tmp stays writable by everyone.
class InMemoryFolders {
public:
    explicit InMemoryFolders(std::vector<std::string> dirs);
    ~InMemoryFolders();
    InMemoryFolders(const InMemoryFolders&) = delete;
    InMemoryFolders& operator=(const InMemoryFolders&) = delete;
    bool Ok() const { return ok_; }

private:
    std::vector<std::string> dirs_;
    bool ok_ = true;
};

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace kivo::test
