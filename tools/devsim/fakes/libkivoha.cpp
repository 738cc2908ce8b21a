// A stand-in for the HA library: records every call and answers from the
// test's script. Calls go to /tmp/fake.libkivoha.calls, one line each: the
// symbol and its arguments. /tmp/fake.libkivoha.d/SYMBOL.rc holds a call's
// result (0 without it); KIVODrbdNameGet writes SYMBOL.out's first line
// ("/dev/drbd0" without it). Built a second time without one symbol
// (FAKE_OMIT_*) for a library that lacks it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Record(const char* line)
{
    if (FILE* f = std::fopen("/tmp/fake.libkivoha.calls", "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

bool ReadLine(const char* symbol, const char* ext, char* buf, size_t cb)
{
    char path[256];
    std::snprintf(path, sizeof path, "/tmp/fake.libkivoha.d/%s.%s", symbol, ext);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    const bool ok = std::fgets(buf, static_cast<int>(cb), f) != nullptr;
    std::fclose(f);
    buf[std::strcspn(buf, "\n")] = '\0';
    return ok;
}

int Result(const char* symbol)
{
    char buf[32];
    return ReadLine(symbol, "rc", buf, sizeof buf) ? std::atoi(buf) : 0;
}

}  // namespace

extern "C" {

int HAEnvPathInit(void)
{
    Record("HAEnvPathInit");
    return Result("HAEnvPathInit");
}

int KIVODrbdNameGet(const char* szSpacePath, char* szOut, int cbOut)
{
    char line[512];
    std::snprintf(line, sizeof line, "KIVODrbdNameGet %s %d", szSpacePath, cbOut);
    Record(line);
    char dev[256];
    if (!ReadLine("KIVODrbdNameGet", "out", dev, sizeof dev))
        std::strcpy(dev, "/dev/drbd0");
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", dev);
    return Result("KIVODrbdNameGet");
}

int KIVOHASpaceCreate(const char* szSpacePath, const char* szDevice)
{
    char line[512];
    std::snprintf(line, sizeof line, "KIVOHASpaceCreate %s %s", szSpacePath, szDevice);
    Record(line);
    return Result("KIVOHASpaceCreate");
}

#ifndef FAKE_OMIT_KIVOHASpaceDelete
int KIVOHASpaceDelete(const char* szSpacePath)
{
    char line[512];
    std::snprintf(line, sizeof line, "KIVOHASpaceDelete %s", szSpacePath);
    Record(line);
    return Result("KIVOHASpaceDelete");
}
#endif

}  // extern "C"
