/*
 * Decides which plug-ins may run, by the owner and mode of the file and its folder and by the
 * interface version it reports. It also holds the version table of the modules and the default
 * search path for plug-ins.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kvlib_string.h"

namespace kivo::plugin {

const char *const kPluginPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/kivo/sbin:/usr/kivo/bin:/usr/local/sbin:/usr/local/bin";

namespace {

const struct {
    const char *name;
    int major, minor;
} kModules[] = {
    {"share", 2, 0}, {"user", 1, 0}, {"service", 1, 0}, {"net", 1, 0}, {"group", 1, 0},
};

// Mode 0755 passes for a root-owned entry, 0775 does not.
bool RootOnly(const struct stat &st)
{
    return st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace

// Leaves both outputs unset when it returns false.
bool ModuleVersion(const char *szModule, int *pMajor, int *pMinor)
{
    for (const auto &m : kModules)
        if (strcmp(m.name, szModule) == 0) {
            *pMajor = m.major;
            *pMinor = m.minor;
            return true;
        }
    return false;
}

bool VersionAdmits(std::string_view line, int major, int minor)
{
    std::string in(line.substr(0, 1023));
    in = in.c_str();
    std::string out(in.size() + 1, '\0');
    if (KVLIBCStrTrimSpace(in.data(), out.data()) < 0)
        return false;
    int got[2];
    if (sscanf(out.c_str(), "%d.%d", &got[0], &got[1]) != 2)
        return false;
    // The major must be equal and the minor no newer: for "share" at 2.0, "2.0" passes while "2.1"
    // and "1.0" fail.
    return got[0] == major && got[1] <= minor;
}

bool TrustedCandidate(const char *szDir, const char *szPath)
{
    struct stat dir, file;
    return stat(szDir, &dir) == 0 && S_ISDIR(dir.st_mode) && RootOnly(dir) &&
           stat(szPath, &file) == 0 && S_ISREG(file.st_mode) && RootOnly(file);
}

}  // namespace kivo::plugin
