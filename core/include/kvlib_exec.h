/* Running outside programs, finding and signalling processes, pid files. */
#ifndef KVLIB_EXEC_H
#define KVLIB_EXEC_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Arguments KVLIBCTimedExecWithEnv passes at most (besides the program). */
#define KVLIB_EXEC_MAX_ARGS 30

/* Runs szProg (a path, not searched in PATH) with the arguments a1..a4 up to the
 * first NULL and waits. The child has "/dev/null" on 0-2, no lock files, its own
 * session, "/" as working directory and only PATH in its environment. Returns
 * the exit status (255 when the program could not be started); -1 (0x2A00) when
 * fork or waiting failed or the child was killed by a signal. */
int KVLIBCExec(const char *szProg, const char *a1, const char *a2, const char *a3, const char *a4);

/* Runs execv(szProg, argv) with "/dev/null" on 0-2 and the full environment.
 * With bWait: the exit status, or -1 (fork or wait failure, signal, exec failure);
 * without: 0 once forked. Records nothing. */
int KVLIBCExecv(const char *szProg, char *const argv[], int bWait);

/* fork(), with "/dev/null" on 0-2 in the child. */
pid_t KVLIBCForkCloseIO(void);

/* Double fork: 1 in the caller (after the middle child has gone), 0 in the
 * detached grandchild (after one second, with "/dev/null" on 0-2), -1 when the
 * first fork failed. */
int KVLIBCForkNoWaitChild(void);

/* Runs szfProg with the arguments that follow up to a NULL (at most 30), set up
 * as for KVLIBCExec but keeping the whole environment, for at most ulSecTimeout
 * seconds. Returns the exit status, or -1: 0x2E00 on time-out (the child's whole
 * process group is killed and reaped), 0x2A00 when it could not be run or was
 * killed by a signal, 0x0D00 for bad arguments. */
int KVLIBCTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);

/* system(szCmd); 0 for NULL. */
int KVLIBCSystem(const char *szCmd);

/* Number of live processes named szName; the first max pids go to pPids. A name
 * is matched against the process name, the program of its command line (whole,
 * or its last path part), and, as "[name]", kernel threads. -1 (0x0A00) when
 * the process list cannot be read. */
int KVLIBCPs(const char *szName, int *pPids, int max);

/* 1 when a process named szName runs, else 0. */
int KVLIBCIsProcAlive(const char *szName);
int KVLIBCIsProcRunning(const char *szName);

/* SIGTERM (SIGKILL with bForce) to every process named szName, then SIGKILL to
 * those left after 100 ms. Returns how many were found at first, -1 on failure. */
int KVLIBCKill(const char *szName, int bForce);

/* 1 when the process exists (also when it belongs to another user), else 0. */
int KVLIBCIsAliveByPid(pid_t pid);

/* Pid files: "%u\n". */
int KVLIBCCreatePidFile(const char *szFile);
/* The pid; -1 when the file cannot be opened, 0 when it holds no number. */
int KVLIBCReadPidFile(const char *szFile);
/* kill(pid of the file, sig): 0, or -1 with 0x0D00, 0x0900 (no pid) or 0x8100. */
int KVLIBCSignalByPidFile(const char *szFile, int sig);
int KVLIBCIsAliveByPidFile(const char *szFile);

/* 1 when "/sys/module/<szModule>" is a directory, 0 when absent; -1 with 0x0D00
 * (NULL, empty or a path), 0x2700 (stat failed) or 0xA000 (not a directory). */
int KVLIBCModuleIsLoad(const char *szModule);

/* Writes szIn so that it stands as exactly one word in a shell command line:
 * a backslash before every character, a newline as '<newline>' and the empty
 * text as ''. 0, or -1 for NULL arguments or when szOut (cbOut bytes) is too
 * small (it then holds what fitted, NUL-ended). Twice the length plus one is
 * always enough unless the text is empty (3) or holds newlines (one more each). */
int KVLIBCEncodeParam(const char *szIn, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif
#endif
