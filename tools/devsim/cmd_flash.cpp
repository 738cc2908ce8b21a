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

int FlashUsage()
{
    std::fprintf(stderr, "usage: devsim flash build ROOT normal|junior|DESCRIPTION-FILE\n"
                         "       devsim flash show ROOT\n"
                         "       devsim flash describe normal|junior\n");
    return 2;
}

}  // namespace

int CmdFlash(int argc, char** argv)
{
    if (argc < 2)
        return FlashUsage();
    const std::string sub = argv[0];
    if (sub == "describe") {
        if (std::strcmp(argv[1], "normal") != 0 && std::strcmp(argv[1], "junior") != 0)
            return FlashUsage();
        std::fputs(BoardFlashText(std::strcmp(argv[1], "junior") == 0).c_str(), stdout);
        return 0;
    }
    std::error_code ec;
    const std::string root = std::filesystem::absolute(argv[1], ec).string();
    if (sub == "build" && argc == 3) {
        FlashDescription d;
        const std::string what = argv[2];
        if (what == "normal" || what == "junior") {
            d = what == "junior" ? JuniorBoardFlash() : NormalBoardFlash();
        } else {
            std::ifstream in(what);
            if (!in) {
                std::fprintf(stderr, "devsim flash: cannot read %s\n", what.c_str());
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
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
        return FlashUsage();
    }
    FlashState s;
    if (std::string e = ReadFlashState(root, &s); !e.empty()) {
        std::fprintf(stderr, "devsim flash: %s\n", e.c_str());
        return 1;
    }
    std::fputs(FormatFlashState(s).c_str(), stdout);
    return 0;
}

}  // namespace devsim
