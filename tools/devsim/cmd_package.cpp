#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "package_builder.h"

namespace devsim {

namespace {

int PackageUsage()
{
    std::fprintf(stderr,
                 "usage: devsim package DIR [--junior] [--unique ID] [--version MAJOR.MINOR]\n"
                 "         [--build N] [--phase N] [--extract-size KB] [--package-size KB]\n"
                 "         [--omit KEY]... [--image-bytes N] [--seed N] [--bootloader]\n"
                 "         [--image NAME=HOSTFILE]... [--no-archive] [--archive-bytes N]\n"
                 "         [--no-packages] [--uboot-script TEXT] [--updater HOSTFILE]\n");
    return 2;
}

bool ReadHostFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int CmdPackage(int argc, char** argv)
{
    if (argc < 1 || argv[0][0] == '-')
        return PackageUsage();
    PackageSpec spec;
    bool junior = false, bootloader = false;
    std::size_t imageBytes = 1 << 20;
    uint32_t seed = 2;
    std::vector<PackageFile> hostImages;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string v = hasValue ? argv[i + 1] : "";
        int major = 0, minor = 0;
        if (a == "--junior")
            junior = true;
        else if (a == "--bootloader")
            bootloader = true;
        else if (a == "--no-archive")
            spec.archive = false;
        else if (a == "--no-packages")
            spec.packages = false;
        else if (!hasValue)
            return PackageUsage();
        else if (a == "--unique")
            spec.version.unique = v;
        else if (a == "--version" && std::sscanf(v.c_str(), "%d.%d", &major, &minor) == 2) {
            spec.version.major = std::to_string(major);
            spec.version.minor = std::to_string(minor);
        } else if (a == "--build")
            spec.version.buildnumber = v;
        else if (a == "--phase")
            spec.version.buildphase = v;
        else if (a == "--extract-size")
            spec.version.extractsize = v;
        else if (a == "--package-size")
            spec.version.packageextractsize = v;
        else if (a == "--omit")
            spec.version.omit.push_back(v);
        else if (a == "--image-bytes")
            imageBytes = std::strtoull(v.c_str(), nullptr, 0);
        else if (a == "--seed")
            seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
        else if (a == "--archive-bytes")
            spec.archiveBytes = std::strtoull(v.c_str(), nullptr, 0);
        else if (a == "--uboot-script")
            spec.ubootScript = v;
        else if (a == "--updater")
            spec.updaterProgram = v;
        else if (a == "--image" && v.find('=') != std::string::npos) {
            PackageFile f{v.substr(0, v.find('=')), {}};
            if (!ReadHostFile(v.substr(v.find('=') + 1), &f.contents)) {
                std::fprintf(stderr, "devsim package: cannot read %s\n", v.c_str());
                return 1;
            }
            hostImages.push_back(std::move(f));
        } else
            return PackageUsage();
        ++i;
    }
    bool uniqueGiven = false;
    for (int i = 1; i < argc; ++i)
        uniqueGiven = uniqueGiven || std::string(argv[i]) == "--unique";
    if (junior && !uniqueGiven)
        spec.version.unique = "kivo_powerpc_nas1_junior";
    spec.images = BoardImages(junior, seed, imageBytes);
    if (bootloader)
        spec.images.insert(spec.images.begin(),
                           {"RedBoot.msys", ImageBytes("RedBoot.msys", seed, 96 << 10)});
    // A host file replaces the generated image of that name.
    for (auto& h : hostImages) {
        bool replaced = false;
        for (auto& img : spec.images)
            if (img.name == h.name) {
                img.contents = h.contents;
                replaced = true;
            }
        if (!replaced)
            spec.images.push_back(h);
    }
    if (std::string e = BuildPackage(argv[0], spec); !e.empty()) {
        std::fprintf(stderr, "devsim package: %s\n", e.c_str());
        return 1;
    }
    return 0;
}

}  // namespace devsim
