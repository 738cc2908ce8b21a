// smb.conf, the private domain files and recording fakes of the SMB client
// tools at the device's paths. The real controllers and directory are in
// tests/accounts/domain_ad, tests/accounts/domain_nt4 and
// tests/accounts/directory; the recorder stays
// for what they cannot make on demand (time-outs, failures at a chosen step,
// malformed answers) and for the arguments the tools were given. Each test
// that uses it says which.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace kivo::test {

// net: "getauthuser" prints /tmp/net.auth (exit 1 without it); a list query
// prints /tmp/net.list.<server|any>.<U|P> when it exists, else fails. The join
// verbs (KEY "ads-join", "rpc-join", "ads-info", "lookup-ldap", "lookup-dc",
// ...) run /tmp/net.hook.KEY, sleep /tmp/net.sleep.KEY seconds, print
// /tmp/net.out.KEY and exit with /tmp/net.exit.KEY (0 with output, else 1); a
// join appends the smb.ads it was given to /tmp/fake.smb.ads. Each run logs
// its arguments, PASSWD_FD and what it read on standard input.
// "testjoin" exits with /tmp/net.exit.KEY, 0 without it.
// wbinfo: -s/-D print /tmp/wbinfo.out; -u/-g print /tmp/wbinfo.list; -p and -t
// answer unless /tmp/wbinfo.down exists.
inline void InstallSmbToolFakes()
{
    InstallFake(SZF_SMB_NET, R"SH(pw=
[ -n "$PASSWD_FD" ] && read -r pw
echo "$* fd=$PASSWD_FD stdin=$pw" >> /tmp/fake.net.args
if [ "$1" = getauthuser ]; then [ -f /tmp/net.auth ] || exit 1; cat /tmp/net.auth; exit 0; fi
key="$1-$2"
case "$key" in
ads-testjoin|rpc-testjoin)
  [ -f "/tmp/net.exit.$key" ] && exit "$(cat "/tmp/net.exit.$key")"
  exit 0 ;;
ads-join|rpc-join|ads-info|ads-time|lookup-*|setauthuser-*)
  [ -x "/tmp/net.hook.$key" ] && "/tmp/net.hook.$key"
  [ -f "/tmp/net.sleep.$key" ] && sleep "$(cat "/tmp/net.sleep.$key")"
  if [ "$2" = join ]; then { cat /usr/kivo/etc/smb.ads; echo --; } >> /tmp/fake.smb.ads; fi
  [ -f "/tmp/net.out.$key" ] && cat "/tmp/net.out.$key"
  [ -f "/tmp/net.exit.$key" ] && exit "$(cat "/tmp/net.exit.$key")"
  [ -f "/tmp/net.out.$key" ] && exit 0
  exit 1 ;;
esac
server=any; cred=
while [ $# -gt 0 ]; do
  case "$1" in -S) server=$2; shift ;; -U) cred=U ;; -P) cred=P ;; esac; shift
done
f=/tmp/net.list.$server.$cred
[ -f "$f" ] || exit 1
cat "$f")SH");
    InstallFake(SZF_SMB_WBINFO, R"SH(echo "$*" >> /tmp/fake.wbinfo.args
case "$*" in
  -p|-t) [ -f /tmp/wbinfo.down ] && exit 1; exit 0 ;;
  *-u|*-g) [ -f /tmp/wbinfo.list ] || { echo "error looking up" >&2; exit 1; }; cat /tmp/wbinfo.list ;;
  *) [ -f /tmp/wbinfo.out ] || exit 1; cat /tmp/wbinfo.out ;;
esac)SH");
}

class DomainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/tmp/net.auth");
        for (const char* f : {"/tmp/fake.net.args", "/tmp/fake.wbinfo.args", "/tmp/wbinfo.out", "/tmp/wbinfo.list", "/tmp/wbinfo.down",
                              SZF_DOMAIN_USER_PID, SZF_DOMAIN_GROUP_PID})
            RemoveAll(f);
        kivo::test::Run("rm -f /tmp/net.list.* /tmp/net.out.* /tmp/net.exit.* /tmp/net.sleep.* /tmp/net.hook.* "
                        "/tmp/fake.smb.ads");
        RemoveAll(SZD_SMB_PRIVATE);
        kivo::test::Run("mkdir -p " SZD_SMB_PRIVATE);
        InstallSmbToolFakes();
        WriteFile("/etc/kivoinfo.conf", "runsamba=\"yes\"\n");
        KVLIBCErrSet(0, nullptr, 0);
        ClearSyslog();
    }
    static void SmbConf(const std::string& globalLines)
    {
        WriteFile(SZF_SMB_CONF, "[global]\n" + globalLines + "[share1]\n\tpath=/volume1/share1\n");
    }
    // Reaps the fetch child of KIVOWinGetDomainUG; its exit status.
    static int WaitFetch()
    {
        int st = 0;
        pid_t r;
        while ((r = waitpid(-1, &st, 0)) < 0 && errno == EINTR) {
        }
        return r < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : -2;
    }
};

}  // namespace kivo::test
