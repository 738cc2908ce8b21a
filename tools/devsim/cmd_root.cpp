#include <cstdio>
#include <string>

#include "commands.h"
#include "sandbox.h"

namespace devsim {

int CmdRoot(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: devsim root ROOT\n");
        return 2;
    }
    LayRootSkeleton(argv[0]);
    return 0;
}

}  // namespace devsim
