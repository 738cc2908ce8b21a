/*
 * Creates a simulated device root from command-line options. CmdRoot collects the options in a
 * RootSpec, whose own defaults hold for whatever is not given, and hands it to BuildRoot. A wrong
 * command line returns 2 before anything is built, a failed build 1.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "root_builder.h"

namespace devsim {

int CmdRoot(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr,
                     "usage: devsim root ROOT [--junior] [--no-initrd] [--unique ID]\n"
                     "         [--version MAJOR.MINOR] [--build N] [--hw-version TEXT]\n"
                     "         [--no-mtu] [--eth0-mtu N] [--raid]\n");
        return 2;
    }
    RootSpec spec;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last matches none of its branches and ends up as
        // a bad option, so argv is not read past its end.
        const bool hasValue = i + 1 < argc;
        if (a == "--junior")
            spec.junior = true;
        else if (a == "--no-initrd")
            spec.initrd = false;
        else if (a == "--no-mtu")
            spec.supportMtu = false;
        else if (a == "--raid")
            spec.supportRaid = true;
        else if (a == "--unique" && hasValue)
            spec.unique = argv[++i];
        else if (a == "--hw-version" && hasValue)
            spec.hwVersion = argv[++i];
        else if (a == "--eth0-mtu" && hasValue)
            spec.eth0Mtu = argv[++i];
        else if (a == "--build" && hasValue)
            spec.buildnumber = std::atoi(argv[++i]);
        else if (a == "--version" && hasValue &&
                 std::sscanf(argv[++i], "%d.%d", &spec.major, &spec.minor) == 2)
            continue;
        else {
            // A --version value without two numbers lands here too: "7.2" converts two fields, "7"
            // only one. The index has moved on by then, but a still holds the option's name for
            // the message.
            std::fprintf(stderr, "devsim root: bad option %s\n", a.c_str());
            return 2;
        }
    }
    if (std::string e = BuildRoot(argv[0], spec); !e.empty()) {
        std::fprintf(stderr, "devsim root: %s\n", e.c_str());
        return 1;
    }
    return 0;
}

}  // namespace devsim
