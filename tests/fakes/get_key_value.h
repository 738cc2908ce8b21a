// Fake of the device's "/bin/get_key_value FILE KEY": prints the value of the
// first line of KEY (one pair of enclosing double quotes removed) and exits 0,
// or prints nothing and exits 1. Its arguments go to ReadFakeArgs("get_key_value").
// Tests set the answer by writing the file it is asked about.
#pragma once

#include <string>

#include "tests/support/devroot.h"

namespace kivo::test {

inline void InstallGetKeyValueFake()
{
    InstallFake("/bin/get_key_value", R"SH(echo "$@" >> /tmp/fake.get_key_value.args
[ -r "$1" ] || exit 1
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in "#"*|";"*) continue ;; esac
    key=${line%%=*}
    [ "$key" = "$2" ] || continue
    value=${line#*=}
    case "$value" in \"*\") value=${value#\"}; value=${value%\"} ;; esac
    printf '%s\n' "$value"
    exit 0
done < "$1"
exit 1)SH");
}

// The same program answering every key with one value, for tests that only
// choose what the model supports ("supportraid").
inline void InstallGetKeyValueAnswer(const std::string& answer)
{
    InstallFake("/bin/get_key_value", "echo \"$@\" >> /tmp/fake.get_key_value.args\necho '" + answer + "'");
}

}  // namespace kivo::test
