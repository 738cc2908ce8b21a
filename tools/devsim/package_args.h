// The options of "devsim package DIR ...", read apart from the command so
// that a test can hold them to their words: a flag stands alone, an option
// takes the one word after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package_builder.h"

namespace devsim {

struct PackageArgs {
    PackageSpec spec;
    bool junior = false;
    bool bootloader = false;
    bool uniqueGiven = false;
    std::size_t imageBytes = 1 << 20;
    uint32_t seed = 2;
    std::vector<PackageFile> hostImages;  // --image NAME=HOSTFILE, read
};

// The words after DIR. false on a word it does not know, an option without
// its value or a host file it cannot read; *pError names the file then, and
// is empty when the usage is what is wrong.
inline bool ParsePackageArgs(int argc, char** argv, PackageArgs* out, std::string* pError)
{
    pError->clear();
    PackageVersion& ver = out->spec.version;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--junior") {
            out->junior = true;
            continue;
        }
        if (a == "--bootloader") {
            out->bootloader = true;
            continue;
        }
        if (a == "--no-archive") {
            out->spec.archive = false;
            continue;
        }
        if (a == "--no-packages") {
            out->spec.packages = false;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        int major = 0, minor = 0;
        if (a == "--unique") {
            ver.unique = v;
            out->uniqueGiven = true;
        } else if (a == "--version" && std::sscanf(v.c_str(), "%d.%d", &major, &minor) == 2) {
            ver.major = std::to_string(major);
            ver.minor = std::to_string(minor);
        } else if (a == "--build")
            ver.buildnumber = v;
        else if (a == "--phase")
            ver.buildphase = v;
        else if (a == "--extract-size")
            ver.extractsize = v;
        else if (a == "--package-size")
            ver.packageextractsize = v;
        else if (a == "--omit")
            ver.omit.push_back(v);
        else if (a == "--image-bytes")
            out->imageBytes = std::strtoull(v.c_str(), nullptr, 0);
        else if (a == "--seed")
            out->seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
        else if (a == "--archive-bytes")
            out->spec.archiveBytes = std::strtoull(v.c_str(), nullptr, 0);
        else if (a == "--uboot-script")
            out->spec.ubootScript = v;
        else if (a == "--updater")
            out->spec.updaterProgram = v;
        else if (a == "--image" && v.find('=') != std::string::npos) {
            PackageFile f{v.substr(0, v.find('=')), {}};
            std::ifstream in(v.substr(v.find('=') + 1), std::ios::binary);
            if (!in) {
                *pError = "cannot read " + v;
                return false;
            }
            f.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            out->hostImages.push_back(std::move(f));
        } else
            return false;
    }
    return true;
}

}  // namespace devsim
