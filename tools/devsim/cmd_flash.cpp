// devsim flash: builds and shows the simulated flash of a device root.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "flash_image.h"

namespace devsim {
namespace {

// Exit code 2 stands for a wrong command line; work that fails returns 1.
int FlashUsage()
{
    std::fprintf(stderr, "usage: devsim flash build ROOT normal|junior|fixed|DESCRIPTION-FILE\n"
                         "       devsim flash show ROOT\n"
                         "       devsim flash describe normal|junior|fixed\n");
    return 2;
}

}  // namespace

// Handles describe first, then build and show, which share their ending: a build also prints the
// flash state as read back from the root.
int CmdFlash(int argc, char** argv)
{
    if (argc < 2)
        return FlashUsage();
    const std::string sub = argv[0];
    if (sub == "describe") {
        // Dealt with before any path is resolved, since the argument here is a board name and not
        // a root folder.
        std::string text;
        if (!BoardFlash(argv[1], &text))
            return FlashUsage();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    std::error_code ec;
    const std::string root = std::filesystem::absolute(argv[1], ec).string();
    if (sub == "build" && argc == 3) {
        FlashDescription d;
        const std::string what = argv[2];
        // Built-in board names win over files: a description file called normal has to be given as
        // ./normal.
        if (!BoardFlash(what, nullptr, &d)) {
            std::ifstream in(what);
            if (!in) {
                std::fprintf(stderr, "devsim flash: cannot read %s\n", what.c_str());
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            // The folder of the description file is passed as the base for parsing. A bare name
            // such as flash.txt has an empty parent, which becomes ".".
            const std::string base = std::filesystem::path(what).parent_path().string();
            if (std::string e = ParseFlashDescription(text.str(), base.empty() ? "." : base, &d);
                !e.empty()) {
                std::fprintf(stderr, "devsim flash: %s: %s\n", what.c_str(), e.c_str());
                return 1;
            }
        }
        if (std::string e = BuildFlash(root, d); !e.empty()) {
            std::fprintf(stderr, "devsim flash: %s\n", e.c_str());
            return 1;
        }
    } else if (sub != "show" || argc != 2) {
        // Also reached by a build without exactly three arguments.
        return FlashUsage();
    }
    // Reading the root again, rather than printing d, shows what the build really left there.
    FlashState s;
    if (std::string e = ReadFlashState(root, &s); !e.empty()) {
        std::fprintf(stderr, "devsim flash: %s\n", e.c_str());
        return 1;
    }
    std::fputs(FormatFlashState(s).c_str(), stdout);
    return 0;
}

}  // namespace devsim
