#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_lock.h"

namespace kivo::domain {

bool ToolFirstLine(const char* const argv[], std::string& line, size_t cbLine, bool* pbStarted)
{
    std::string out;
    ToolIo io;
    io.pOut = &out;
    const int r = RunTool(argv, io);
    if (pbStarted)
        *pbStarted = r >= 0 && r != 255;
    line.clear();
    if (r < 0 || r == 255)
        return false;
    const size_t end = out.find('\n');
    if (out.empty() || end == 0)
        return false;
    line = out.substr(0, end == std::string::npos ? out.size() : end);
    if (cbLine > 0 && line.size() > cbLine - 1)
        line.resize(cbLine - 1);
    return true;
}

const char* ListFile(int bGroup)
{
    return bGroup ? SZF_DOMAIN_GROUP : SZF_DOMAIN_USER;
}

const char* ListPidFile(int bGroup)
{
    return bGroup ? SZF_DOMAIN_GROUP_PID : SZF_DOMAIN_USER_PID;
}

std::string ListTempFile(int bGroup)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s.%u", bGroup ? SZF_DOMAIN_GROUP_TMP : SZF_DOMAIN_USER_TMP,
                  static_cast<unsigned>(getpid()));
    return buf;
}

std::vector<std::string> Addresses(const char* szList, size_t maxLen)
{
    std::string list(szList ? szList : "");
    if (list.size() > maxLen)
        list.resize(maxLen);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.find('*') != std::string::npos)
            continue;
        item = item.substr(0, item.find(':'));
        // An address is a word of its own on nmblookup's and net's lines.
        if (!item.empty() && item[0] != '-')
            out.push_back(std::move(item));
    }
    return out;
}

std::string ListHead(const char* szList)
{
    std::string out;
    for (const std::string& item : Addresses(szList)) {
        if (!out.empty())
            out += ',';
        out += item;
    }
    return out;
}

int RunNetAs(std::vector<const char*> args, const char* szAccount, const char* szPassword,
             const char* szOutFile, bool bErrToo)
{
    if (!NotAnOption(szAccount ? szAccount : ""))
        return -1;
    std::string user(szAccount ? szAccount : "");
    const bool bSecret = szPassword && *szPassword;
    if (!bSecret)
        user += '%';  // an empty password, so that net does not ask for one
    args.insert(args.begin(), SZF_SMB_NET);
    args.push_back("-U");
    args.push_back(user.c_str());
    args.push_back(nullptr);
    ToolIo io;
    io.szOutFile = szOutFile;
    io.bErrToOut = bErrToo;
    // net reads the password from the descriptor PASSWD_FD names.
    static const char* const envSecret[] = {"PASSWD_FD=0", nullptr};
    std::string input;
    if (bSecret) {
        input = NetPasswordInput(szPassword);
        io.szStdin = input.c_str();
        io.env = envSecret;
    }
    const int r = RunTool(args.data(), io);
    explicit_bzero(input.data(), input.size());
    return r;
}

std::string NetPasswordInput(const char* szPassword)
{
    // net reads a line of the descriptor each time it sets up a log-in, and
    // it does so anew for each of its own tries: each finds a copy. The
    // copies stay within what the pipe holds, so the write never waits for
    // a tool that has read all it wants.
    const size_t cb = std::strlen(szPassword) + 1;
    const size_t copies = std::max<size_t>(1, std::min<size_t>(32, 32768 / cb));
    std::string input;
    input.reserve(copies * cb);
    for (size_t i = 0; i < copies; ++i)
        input.append(szPassword).push_back('\n');
    return input;
}

int RunToFileOrNull(const std::vector<const char*>& argv, const char* szOutFile)
{
    std::vector<const char*> v(argv);
    v.push_back(nullptr);
    ToolIo io;
    io.szOutFile = szOutFile;
    return RunTool(v.data(), io);
}

namespace {

bool IsNameChar(unsigned char c)
{
    // Bytes of multi-byte UTF-8 letters pass; none of them is a line end,
    // a brace or an equals sign.
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c >= 0x80;
}

}  // namespace

bool IsSafeName(const char* szName)
{
    // Names go to net, nmblookup, kinit and the time tool as arguments of
    // their own: one that begins with '-' would be read as an option.
    if (!szName || szName[0] == '-')
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(szName); *p; ++p)
        if (!IsNameChar(*p))
            return false;
    return true;
}

bool IsSafeNetBIOSName(const char* szName)
{
    return IsSafeName(szName) && std::strlen(szName) <= 15;
}

bool IsSafeDCList(const char* szList)
{
    if (!szList)
        return false;
    const std::string list(szList);
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string item = list.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty() || item == "*")
            continue;
        const size_t colon = item.find(':');
        const std::string host = item.substr(0, colon);
        if (host.empty() || !IsSafeName(host.c_str()))
            return false;
        if (colon != std::string::npos) {
            const std::string port = item.substr(colon + 1);
            if (port.empty() || port.size() > 5 ||
                port.find_first_not_of("0123456789") != std::string::npos)
                return false;
        }
    }
    return true;
}

bool IsSafeAccount(const char* szAccount)
{
    // kinit takes "<account>@<realm>" as its own word.
    if (!szAccount || szAccount[0] == '-')
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(szAccount); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

bool JoinTextsSafe(const KIVOWINJOININFO* ctx)
{
    if (!ctx || (ctx->szName && !IsSafeName(ctx->szName)) || !IsSafeName(ctx->szRealm) ||
        !IsSafeNetBIOSName(ctx->szNetBIOSName) || !IsSafeDCList(ctx->szDCAddress) ||
        (ctx->szAccount && !IsSafeAccount(ctx->szAccount))) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    return true;
}

bool DetachedChild(bool* pbFailed)
{
    if (pbFailed)
        *pbFailed = false;
    const int r = KVLIBCForkNoWaitChild();
    if (r < 0 && pbFailed)
        *pbFailed = true;
    if (r != 0)
        return false;
    ::setsid();
    KVLIBCFileLockCloseAll();  // the caller's locks stay the caller's
    return true;
}

bool LockSmbConf()
{
    return KVLIBCFileLock(KVLIB_LOCK_SMB | KVLIB_LOCK_EX, 10) == 0;
}

void UnlockSmbConf()
{
    KVLIBCFileUnlock(KVLIB_LOCK_SMB);
}

}  // namespace kivo::domain
