// The devsim commands besides `run`, each in a file of its own.
#pragma once

namespace devsim {
// Runs command `cmd`; -1 when it is not one of ours.
int Dispatch(const char* cmd, int argc, char** argv);
const char* ExtraUsage();

int CmdRoot(int argc, char** argv);
int CmdFlash(int argc, char** argv);
int CmdPackage(int argc, char** argv);
int CmdLoop(int argc, char** argv);
}  // namespace devsim
