// What the user-set tests share: the accounts fixture with the device's code
// page (the LAN Manager hash needs it), change hashes, and a rename made in
// the user cache alone, as the set does before its list renames.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "accounts_fixture.h"
#include "kivo_share.h"
#include "kivo_user.h"
#include "kvlib_szhash.h"

namespace kivo::test {

struct ShareFreer {
    void operator()(PKIVOSHARE p) const { KIVOShareFree(p); }
};
using ShareRec = std::unique_ptr<KIVOSHARE, ShareFreer>;
ShareRec GetShare(const char* name);

// Upper-cased old name to new name.
class ChangeHash {
public:
    ChangeHash(std::initializer_list<std::pair<const char*, const char*>> pairs);
    ~ChangeHash() { KVLIBCSzHashFree(p_); }
    ChangeHash(const ChangeHash&) = delete;
    ChangeHash& operator=(const ChangeHash&) = delete;
    PKVLIBSZHASH get() const { return p_; }

private:
    PKVLIBSZHASH p_;
};

// Gives a local user a new name in the cache and the account files,
// keeping everything else.
void RenameInCache(const char* oldName, const char* newName);

class UserSetTest : public AccountsTest {
protected:
    void SetUp() override;
};

}  // namespace kivo::test
