// What the domain queries and the list fetch share.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_domain.h"

namespace kivo::domain {

// The first line of a tool's output (without its line end) in at most cbLine
// - 1 bytes; false when the tool cannot be run or printed nothing.
// *pbStarted tells the two apart.
bool ToolFirstLine(const char* const argv[], std::string& line, size_t cbLine, bool* pbStarted = nullptr);

// The list file paths of a fetch: groups or users.
const char* ListFile(int bGroup);
const char* ListPidFile(int bGroup);
// The fetch's own temporary list: "<list>.tmp.<pid>".
std::string ListTempFile(int bGroup);

// Controllers of a comma list, each cut at its first ':' (the port), items
// holding '*', empty ones and ones that would read as an option left out; only the list's first 127 characters count.
std::string ListHead(const char* szList);
// The same items one by one; maxLen limits the part of the list read.
std::vector<std::string> Addresses(const char* szList, size_t maxLen = 127);

// Runs "net" with args, then "-U" and the account, the password on standard
// input (never in argv); standard output (and error with bErrToo) to szOutFile
// when given, else discarded. The exit status, or -1 / 255 as RunTool.
int RunNetAs(std::vector<const char*> args, const char* szAccount, const char* szPassword,
             const char* szOutFile, bool bErrToo);
// What net's standard input holds for a password: a line for each of its reads.
std::string NetPasswordInput(const char* szPassword);
// Runs a tool with separate arguments, its output to szOutFile or discarded.
int RunToFileOrNull(const std::vector<const char*>& argv, const char* szOutFile);

// What a join may write into smb.conf, smb.ads and krb5.conf: names of
// letters, digits, '.', '-' and '_'; NetBIOS names of at most 15 of them;
// controller items host[:port] or "*"; an account without control characters.
// A line break or brace there would add settings of its own; none of them
// begins with '-', since each is also a word of a tool's command line.
bool IsSafeName(const char* szName);
bool IsSafeNetBIOSName(const char* szName);
bool IsSafeDCList(const char* szList);
bool IsSafeAccount(const char* szAccount);
// Every text of the record a writer takes: name, realm, NetBIOS name, DC
// list and account; false (0x0D00 set) when one is not safe.
bool JoinTextsSafe(const KIVOWINJOININFO* ctx);

// In a detached grandchild (own session, "/dev/null" on 0-2, no lock files):
// true there; false in the caller, which goes on (also when fork failed, then
// *pbFailed is set).
bool DetachedChild(bool* pbFailed = nullptr);

// Readers of the join tools' output, apart from the tools for the fuzz targets.
// The domain group an "nmblookup -A" line names ("#1c$ - #GROUP$", or
// "<1c> - <GROUP>" as Samba's own prints it): from the
// line's second character to its first blank; false for other lines and for
// "INet~Services".
bool NmbGroupName(std::string_view line, std::string& name);
// The "Realm: NAME" line Samba's own "net ads info" prints in place of a
// pair: the size of the name with its NUL, 0 when there is none, -1.
int AdsInfoRealm(char* szRealm, size_t cbRealm);
// The value of a "workgroup" file line: the text after its first blank
// without the line end; false when there is no blank.
bool WorkgroupLineValue(std::string_view line, std::string& value);

// The account names of a "net ads search" answer for szAttr, one a line in
// names: the values of its "szAttr: value" lines, names ending in '$'
// (machine and trust accounts) left out.
void AccountNamesFromSearch(std::string_view out, const char* szAttr, std::string& names);

// The stored credential line "DOMAIN\\user%password": the text before the
// first backslash, up to the next '%', and the rest.
void SplitAuthLine(std::string_view line, std::string& domain, std::string& user, std::string& pass);
// The SID of wbinfo's domain answer: the first line beginning with "SID"
// that holds ':', from two characters after it.
bool SidFromWbinfo(std::string_view out, std::string& sid);

// After a join, with the SMB service started: the controller takes the
// machine account (net testjoin; for ADS a Kerberos log-in as the machine)
// and winbind answers for the domain within a bound. false with why, the
// message for the state file; a clock too far from szDC's is named as such.
bool MembershipWorks(bool bAds, const char* szDC, std::string& why);
// The controller's clock less now: the "Server time offset: N" line of
// Samba's own "net ads info", else the first line of "net ads time".
bool ControllerClockSkew(std::string_view out, time_t now, long& skew);

// The smb.conf lock, exclusive, for the join's saving and restoring.
bool LockSmbConf();
void UnlockSmbConf();

}  // namespace kivo::domain

// Internal operations of the domain module, named as the join steps call them.
int KIVOWinIIsSecurityADS(void);
int KIVOWinIDomainDCGet(const char* szServerKey, const char* szTimeKey, char* szDC, int cbDC);
int KIVOWinIGetDomainUGByNet(int bGroup, const char* szDCList);
// Runs a list command (standard output to the list file, standard error too
// with bErrToo; szSecret on its standard input): 0 when it exits 0 and the
// list file is not empty.
int KIVOWinIRunListCmd(const char* const argv[], const char* szSecret, const char* szListFile, int bErrToo);
int KIVOWinIGetWbinfoAuthUser(char* szDomain, int cbDomain, char* szUser, int cbUser, char* szPass, int cbPass);
// szOut holds 16 bytes.
int KIVOWinIGetPDCIP(char* szOut);
int KIVOWinIGetKDCIP(char* szOut, int cbOut);
