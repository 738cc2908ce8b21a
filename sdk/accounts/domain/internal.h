// What the domain queries and the list fetch share.
#pragma once

#include <string>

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
// holding '*' and empty ones left out; only the list's first 127 characters count.
std::string ListHead(const char* szList);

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
