// Fake of the maker's ACL tool "/usr/kivo/bin/kivoacltool": succeeds and
// records its arguments, a fresh record each time it is installed, for
// ReadFakeArgs("kivoacltool").
#pragma once

#include "tests/support/devroot.h"

namespace kivo::test {

inline void InstallAclToolFake()
{
    InstallFake("/usr/kivo/bin/kivoacltool", "echo \"$@\" >> /tmp/fake.kivoacltool.args");
    RemoveAll("/tmp/fake.kivoacltool.args");
}

}  // namespace kivo::test
