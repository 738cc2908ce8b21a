#include "commands.h"

#include <cstring>
#include <string>

namespace devsim {

namespace {
struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* usage;  // its lines of devsim's usage; root's come first, with run's
};

const Command kCommands[] = {
    {"root", CmdRoot, ""},
    {"package", CmdPackage, "       devsim package DIR [options]       build an upgrade package in DIR\n"},
    {"flash", CmdFlash,
     "       devsim flash build ROOT normal|junior|fixed|FILE\n"
     "       devsim flash show ROOT\n"
     "       devsim flash describe normal|junior|fixed\n"
     "                                          lay, show or describe the simulated flash\n"},
    {"loop", CmdLoop,
     "       devsim loop ROOT IMAGE DEV         attach IMAGE to a loop device shown at DEV\n"
     "       devsim loop ROOT --detach DEV      detach it (IMAGE, DEV: paths inside ROOT)\n"},
};

// Built once from the table, so that a new command cannot be left out.
const std::string& AllUsage()
{
    static const std::string text = [] {
        std::string t;
        for (const auto& c : kCommands)
            t += c.usage;
        return t;
    }();
    return text;
}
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
    return AllUsage().c_str();
}

}  // namespace devsim
