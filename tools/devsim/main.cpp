// devsim: builds simulated devices and runs commands inside them.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "sandbox.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: devsim root ROOT [options]        build or refresh a device root\n"
                 "       devsim run ROOT [--net] -- CMD... run CMD inside ROOT\n"
                 "%s",
                 devsim::ExtraUsage());
    return 2;
}

int CmdRun(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    devsim::SandboxOptions opt;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--net") == 0)
            opt.network = true;
        else if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc)
            opt.bindBuild = argv[++i];
        else
            return Usage();
    }
    if (i + 1 >= argc)
        return Usage();
    if (std::string e = devsim::EnterDeviceRoot(argv[0], opt); !e.empty()) {
        std::fprintf(stderr, "devsim: %s\n", e.c_str());
        return 2;
    }
    execvp(argv[i + 1], argv + i + 1);
    std::perror(argv[i + 1]);
    return 127;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "run")
        return CmdRun(argc - 2, argv + 2);
    if (int rc = devsim::Dispatch(cmd.c_str(), argc - 2, argv + 2); rc != -1)
        return rc;
    return Usage();
}
