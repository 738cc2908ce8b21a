// What the share encryption tests start from: the account files, an
// smb.conf, the stand-ins of the eCryptfs tools and no key folder.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "share_fixture.h"
#include "kivo_share_enc.h"

namespace kivo::test {

using EncInfo = std::unique_ptr<KIVOSHAREENCINFO>;

// A zeroed request for the share with the passphrase and mode.
EncInfo Request(const std::string& name, const std::string& passphrase = {}, int mode = 0,
                PKIVOSHARE pShare = nullptr);

// A share record of the fields, owned by the test.
ShareRec Record(const Fields& f);

// Every line any stand-in tool recorded as its arguments, and every syslog
// line: where a passphrase must never appear.
std::string EveryArgumentAndLog();

// The entries of the key folder, sorted.
std::vector<std::string> KeyDir();

class EncTest : public AccountsTest {
protected:
    void SetUp() override;
    static void WriteConf(const std::string& text);
};

}  // namespace kivo::test
