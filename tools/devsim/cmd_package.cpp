/*
 * Builds an upgrade package in a folder from command-line options. ParsePackageArgs fills a
 * specification, CmdPackage completes it with the generated board images and the caller's own
 * files, and BuildPackage writes the result. The order matters: host files are merged last, so
 * they can replace a generated image, the boot loader included.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "package_args.h"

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

}  // namespace

int CmdPackage(int argc, char** argv)
{
    // The folder comes first; an option in its place gets the usage text.
    if (argc < 1 || argv[0][0] == '-')
        return PackageUsage();
    PackageArgs args;
    std::string error;
    if (!ParsePackageArgs(argc - 1, argv + 1, &args, &error)) {
        // An empty error text means that the command line itself was wrong, so usage is shown with
        // code 2; a text names a specific problem and gives 1.
        if (error.empty())
            return PackageUsage();
        std::fprintf(stderr, "devsim package: %s\n", error.c_str());
        return 1;
    }
    PackageSpec& spec = args.spec;
    // The junior name is only a default: an explicit --unique wins.
    if (args.junior && !args.uniqueGiven)
        spec.version.unique = "kivo_powerpc_nas1_junior";
    spec.images = BoardImages(args.junior, args.seed, args.imageBytes);
    // Placed ahead of all other images, with 96 << 10 = 98304 bytes generated from the same seed.
    if (args.bootloader)
        spec.images.insert(spec.images.begin(),
                           {"RedBoot.msys", ImageBytes("RedBoot.msys", args.seed, 96 << 10)});
    // A host file replaces the generated image of that name.
    for (auto& h : args.hostImages) {
        // A match is overwritten where it stands, which keeps the order of the images; a new name
        // goes to the end. If NAME is given twice, the second file replaces the first, even one
        // that was just appended.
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
