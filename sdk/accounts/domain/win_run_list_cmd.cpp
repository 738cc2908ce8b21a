/*
 * Runs a listing tool with its output sent to a file, and hands the tool a secret on stdin so that
 * it does not appear in the argument list.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"

int KIVOWinIRunListCmd(const char *const argv[], const char *szSecret, const char *szListFile, int bErrToo)
{
    if (!argv || !argv[0] || !szListFile) {
        KIVO_LOG(LOG_ERR, "invalid parameter");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::ToolIo io;
    std::string input;
    if (szSecret) {
        // io keeps only a pointer into input, so input has to stay alive and unchanged until
        // RunTool returns.
        input = kivo::domain::NetPasswordInput(szSecret);
        io.szStdin = input.c_str();
    }
    io.szOutFile = szListFile;
    io.bErrToOut = bErrToo != 0;
    // Only the tool's credential prompt reads the secret: tell it where it is.
    static const char *const envSecret[] = {"PASSWD_FD=0", nullptr};
    if (szSecret)
        io.env = envSecret;
    struct stat st;
    const int r = kivo::RunTool(argv, io);
    // Wipe the secret on success and failure alike; without a secret the size is 0.
    explicit_bzero(input.data(), input.size());
    // Exit status 0 is not enough: an empty list file counts as a failure too.
    if (r == 0 && stat(szListFile, &st) == 0 && st.st_size > 0)
        return 0;
    KIVO_LOG(LOG_ERR, "get domain user or group fail, get empty list");
    return -1;
}
