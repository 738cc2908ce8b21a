#include "commands.h"

#include <cstring>

namespace devsim {

namespace {
struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* usage;
};

const Command kCommands[] = {
    {"root", CmdRoot, ""},
    {"package", CmdPackage, "devsim package DIR [options]              build an upgrade package\n"},
    {"flash", CmdFlash, "devsim flash build|show|describe ...  the simulated flash\n"},
};
}  // namespace

int Dispatch(const char* cmd, int argc, char** argv)
{
    for (const auto& c : kCommands)
        if (std::strcmp(c.name, cmd) == 0)
            return c.run(argc, argv);
    return -1;
}

const char* ExtraUsage()
{
    return "";
}

}  // namespace devsim
