/*
 * Runs real shell commands through RunTool and checks the exit code, the captured text and the
 * environment the child saw. A ToolIo says where the streams go: a string, a file, or one stream
 * merged into the other. A tool that cannot be started gives 255, while one killed by a signal
 * gives -1 and an error code.
 */
#include <gtest/gtest.h>

#include "devroot.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"

namespace {

TEST(RunTool, WiresInputOutputAndEnvironment)
{
    std::string out;
    kivo::ToolIo io;
    io.szStdin = "secret\n";
    io.pOut = &out;
    const char* env[] = {"EXTRA=1", nullptr};
    io.env = env;
    const char* argv[] = {"/bin/sh", "-c", "read -r s; echo \"got=$s extra=$EXTRA home=$HOME\"; exit 4", nullptr};
    EXPECT_EQ(kivo::RunTool(argv, io), 4);
    EXPECT_EQ(out, "got=secret extra=1 home=\n") << "only PATH and the given entries";

    kivo::ToolIo toFile;
    toFile.szOutFile = "/tmp/run-tool.out";
    toFile.bErrToOut = true;
    const char* both[] = {"/bin/sh", "-c", "echo out; echo err >&2; pwd", nullptr};
    EXPECT_EQ(kivo::RunTool(both, toFile), 0);
    // The last line is the output of pwd: the child runs in the root folder.
    EXPECT_EQ(kivo::test::ReadFile("/tmp/run-tool.out"), "out\nerr\n/\n");

    // Output and error output kept apart, each whole, however much of each.
    std::string out2, err2;
    kivo::ToolIo split;
    split.pOut = &out2;
    split.pErr = &err2;
    // 200000 bytes are more than a default Linux pipe holds, so the child would block unless error
    // output is drained while it runs.
    const char* apart[] = {"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' e >&2; echo out; echo err >&2", nullptr};
    EXPECT_EQ(kivo::RunTool(apart, split), 0);
    EXPECT_EQ(out2, "out\n");
    EXPECT_EQ(err2.size(), 200004u);
    EXPECT_EQ(err2.substr(199990), "eeeeeeeeeeerr\n");

    const char* missing[] = {"/no/such/tool", nullptr};
    EXPECT_EQ(kivo::RunTool(missing), 255);
    const char* killed[] = {"/bin/sh", "-c", "kill -9 $$", nullptr};
    EXPECT_EQ(kivo::RunTool(killed), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    // A tool that never reads its input does not take the caller down.
    const char* deaf[] = {"/bin/true", nullptr};
    std::string big(1 << 20, 'x');
    kivo::ToolIo bigIn;
    bigIn.szStdin = big.c_str();
    EXPECT_EQ(kivo::RunTool(deaf, bigIn), 0);
}

}  // namespace
