/*
 * Carries out one action on the daemons named in a request mask and gathers a result word. RunRows
 * walks kRows in table order, calls the function of each selected row and ORs the bits it returns.
 * What earns a bit differs between rows: some accept a script that ran to its end with any exit
 * status, others need status 0. When the database bit is requested, the flagged rows are skipped,
 * and DatabaseGroup runs the media, index and surveillance scripts in an order that suits the
 * database servers.
 */
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_afp_service.h"
#include "kivo_ftp_service.h"
#include "kivo_netbkp.h"
#include "kivo_smb.h"
#include "kvlib_exec.h"

namespace kivo::service {

namespace {

// The exit status of the start script, or -1 when it could not be run to an
// end (fork or wait failed, killed by a signal).
int Script(const char *szName, const char *szWord)
{
    // No separator is added between the two parts, so SZD_RC has to bring its own slash.
    const std::string path = std::string(SZD_RC) + szName;
    return KVLIBCExec(path.c_str(), szWord, nullptr, nullptr, nullptr);
}

// A script that exits with 1 still counts as run; callers that need success compare the status
// with 0 instead.
bool Ran(int status)
{
    return status != -1;
}

// Reload shares the null of unknown actions. Callers either choose a reload word first or turn
// null into a result of 0.
const char *Word(int action)
{
    switch (action) {
    case KIVO_SERVICE_STOP:
        return "stop";
    case KIVO_SERVICE_START:
        return "start";
    case KIVO_SERVICE_RESTART:
        return "restart";
    default:
        return nullptr;
    }
}

// A daemon with one script: stop, start and restart words, and the reload
// word (NULL: reload does nothing). Its bit when the script ran.
int Plain(const char *szScript, int action, int bit, const char *szReload = nullptr)
{
    const char *word = action == KIVO_SERVICE_RELOAD ? szReload : Word(action);
    // Groups as (word && Ran(...)) ? bit : 0, so a null word starts no script and reports nothing.
    return word && Ran(Script(szScript, word)) ? bit : 0;
}

// Daemons whose restart is a stop and, when that ran, a start; no reload.
int StopThenStart(const char *szScript, int action, int bit)
{
    // Stays -1, and so reports 0, when the action runs no script. On restart the start overwrites
    // the status of the stop, so the bit then speaks for the start; a stop that could not be run
    // leaves the start out.
    int st = -1;
    if (action == KIVO_SERVICE_STOP || action == KIVO_SERVICE_RESTART)
        st = Script(szScript, "stop");
    if (action == KIVO_SERVICE_START || (action == KIVO_SERVICE_RESTART && Ran(st)))
        st = Script(szScript, "start");
    return action >= KIVO_SERVICE_STOP && action <= KIVO_SERVICE_RESTART && Ran(st) ? bit : 0;
}

// The web servers reload by SIGHUP to the pid of their pid file.
int WebServer(const char *szScript, const char *szPidFile, int action)
{
    // The three web server rows share bit 0x200, so the result word does not tell which of them
    // set it.
    if (action == KIVO_SERVICE_RELOAD)
        return KVLIBCSignalByPidFile(szPidFile, SIGHUP) == 0 ? 0x200 : 0;
    return Plain(szScript, action, 0x200);
}

// Stop and restart need exit status 0, restart judging by the start alone, while start reports 0x1
// whatever its script returned. Reload goes on to papd only after afpd was signalled, and papd's
// result decides the bit.
int Afp(int action)
{
    switch (action) {
    case KIVO_SERVICE_STOP:
        return Script("S81atalk.sh", "stop") == 0 ? 0x1 : 0;
    case KIVO_SERVICE_START:
        Script("S81atalk.sh", "start");
        return 0x1;
    case KIVO_SERVICE_RESTART:
        Script("S81atalk.sh", "stop");
        return Script("S81atalk.sh", "start") == 0 ? 0x1 : 0;
    case KIVO_SERVICE_RELOAD:
        // The pid is read and signalled here; its text never reaches a shell.
        if (KIVOAFPQueryNetwork() > 0 && KIVOAFPIsRunning() == 1 &&
            KVLIBCSignalByPidFile(SZF_AFPD_PID, SIGHUP) == 0)
            return KVLIBCExec("/usr/bin/killall", "-HUP", "papd", nullptr, nullptr) == 0 ? 0x1 : 0;
        return 0;
    default:
        return 0;
    }
}

int Smb(int action)
{
    int bits = 0;
    switch (action) {
    case KIVO_SERVICE_STOP:
        return Ran(Script("S80samba.sh", "stop")) ? 0x4 : 0;
    case KIVO_SERVICE_START:
        bits = Ran(Script("S80samba.sh", "start")) ? 0x4 : 0;
        break;
    case KIVO_SERVICE_RESTART:
        // Both halves feed the same bit, so 0x4 means that at least one of them ran, not both. The
        // two signals of reload are joined in the same way.
        bits |= Ran(Script("S80samba.sh", "stop")) ? 0x4 : 0;
        bits |= Ran(Script("S80samba.sh", "start")) ? 0x4 : 0;
        break;
    case KIVO_SERVICE_RELOAD:
        if (KIVOWinIsRunSamba()) {
            bits |= KVLIBCSignalByPidFile("/var/run/nmbd.pid", SIGHUP) == 0 ? 0x4 : 0;
            bits |= KVLIBCSignalByPidFile("/var/run/smbd.pid", SIGHUP) == 0 ? 0x4 : 0;
        }
        break;
    default:
        return 0;
    }
    // Start, restart and reload come through here even when their scripts failed or Samba is not
    // running; stop and unknown actions have returned before.
    KIVOWinDomainShareCacheRemove();
    return bits;
}

// Start, restart and reload report 0 while KIVOServiceFTPIsEnabled gives 0. Stop does not ask, so
// ftpd can still be brought down after it was switched off in the configuration.
int Ftp(int action)
{
    switch (action) {
    case KIVO_SERVICE_STOP:
        // KIVOServiceKillByName also gives 0 when it finds no process, so stopping an ftpd that is
        // not running still reports 0x8.
        return KIVOServiceKillByName("ftpd") == 0 ? 0x8 : 0;
    case KIVO_SERVICE_START:
        return KIVOServiceFTPIsEnabled() && Ran(Script("S99ftpd.sh", "start")) ? 0x8 : 0;
    case KIVO_SERVICE_RESTART:
        if (KVLIBCKill("ftpd", 0) == -1 || !KIVOServiceFTPIsEnabled())
            return 0;
        // Under KVLIBNetService this second passes with the service lock held and counts against
        // the timeout of other callers.
        sleep(1);
        return Ran(Script("S99ftpd.sh", "start")) ? 0x8 : 0;
    case KIVO_SERVICE_RELOAD:
        return KIVOServiceFTPIsEnabled() &&
                       KVLIBCExec("/usr/bin/killall", "-HUP", "ftpd", nullptr, nullptr) == 0
                   ? 0x8
                   : 0;
    default:
        return 0;
    }
}

int Sftp(int action)
{
    // Indexed by the action itself, which relies on stop, start, restart and reload being 1 to 4
    // in that order; the range test below keeps the index inside the table.
    static const int kSftp[] = {-1, KIVO_SFTP_STOP, KIVO_SFTP_START, KIVO_SFTP_RESTART,
                                KIVO_SFTP_RELOAD};
    if (action < KIVO_SERVICE_STOP || action > KIVO_SERVICE_RELOAD)
        return 0;
    return KIVOFTPSftpServiceAction(kSftp[action]) == 0 ? 0x10000000 : 0;
}

// The database servers go down and up together with the daemons using them.
int DatabaseGroup(int action)
{
    struct Step {
        const char *script, *word;
        int bit;
    };
    // The users of the databases go down first and the servers last. kStart brings the servers up
    // first and then the other four in reverse order.
    static const Step kStop[] = {
        {"S82surveillance.sh", "stop", 0x10000}, {"S86kivodms.sh", "stop", 0x100},
        {"S66kivoindexd.sh", "stop", 0x2000},    {"S23kivologd.sh", "stop", 0x200000},
        {"S20pgsql.sh", "stop", 0x20},           {"S21mysql.sh", "stop", 0x10},
    };
    static const Step kStart[] = {
        {"S20pgsql.sh", "start", 0x20},          {"S21mysql.sh", "start", 0x10},
        {"S23kivologd.sh", "start", 0x200000},   {"S66kivoindexd.sh", "start", 0x2000},
        {"S86kivodms.sh", "start", 0x100},       {"S82surveillance.sh", "start", 0x10000},
    };
    // The stop steps carry bit 0 because each of those daemons earns its bit from its later start.
    // If indexd's stop runs but its start cannot, 0x2000 is missing from the result.
    static const Step kRestart[] = {
        {"S82surveillance.sh", "stop", 0},      {"S86kivodms.sh", "stop", 0},
        {"S66kivoindexd.sh", "stop", 0},        {"S23kivologd.sh", "stop", 0},
        {"S20pgsql.sh", "restart", 0x20},       {"S21mysql.sh", "restart", 0x10},
        {"S23kivologd.sh", "start", 0x200000},  {"S66kivoindexd.sh", "start", 0x2000},
        {"S86kivodms.sh", "start", 0x100},      {"S82surveillance.sh", "start", 0x10000},
    };
    const Step *steps = nullptr;
    size_t n = 0;
    if (action == KIVO_SERVICE_STOP)
        steps = kStop, n = std::size(kStop);
    else if (action == KIVO_SERVICE_START)
        steps = kStart, n = std::size(kStart);
    else if (action == KIVO_SERVICE_RESTART || action == KIVO_SERVICE_RELOAD)
        steps = kRestart, n = std::size(kRestart);
    int bits = 0;
    // A step that cannot be run costs its bit but does not end the sequence.
    for (size_t i = 0; i < n; ++i)
        if (Ran(Script(steps[i].script, steps[i].word)))
            bits |= steps[i].bit;
    return bits;
}

int NetBackup(int action)
{
    if (action == KIVO_SERVICE_STOP) {
        // The cancel tool is optional. It runs whether or not network backup is enabled, and its
        // result has no effect on the bit.
        struct stat st;
        if (stat("/usr/kivo/bin/backup_taskcancel_all", &st) == 0)
            KVLIBCExec("/usr/kivo/bin/backup_taskcancel_all", nullptr, nullptr, nullptr, nullptr);
        return KIVONetBkpIsEnabled() && KIVONetBkpServiceAction(KIVO_NETBKP_STOP) == 0 ? 0x80 : 0;
    }
    if (action == KIVO_SERVICE_START)
        return KIVONetBkpIsEnabled() && KIVONetBkpServiceAction(KIVO_NETBKP_START) == 0 ? 0x80 : 0;
    // Restart and reload end here without doing anything.
    return 0;
}

int Printing(int action)
{
    const char *word = action == KIVO_SERVICE_RELOAD ? "reload" : Word(action);
    if (!word)
        return 0;
    // Both scripts run before either status is tested, so a failing cupsd does not keep gcpd from
    // its turn. One status of 0 is enough for 0x800.
    const int cups = Script("S55cupsd.sh", word);
    const int gcp = Script("S56gcpd.sh", word);
    return cups == 0 || gcp == 0 ? 0x800 : 0;
}

int Nfs(int action)
{
    if (action != KIVO_SERVICE_RELOAD)
        return Plain("S83nfsd.sh", action, 0x40000);
    // Without an nfsd process exportfs is not run and the reload counts as done. The brackets are
    // how ps shows a kernel thread.
    if (!KVLIBCIsProcAlive("[nfsd]"))
        return 0x40000;
    return Ran(KVLIBCExec("/usr/sbin/exportfs", "-ar", nullptr, nullptr, nullptr)) ? 0x40000 : 0;
}

// Gives 0 for each action, so removing the two files on stop leaves no trace in the result word.
int Recovery(int action)
{
    if (action == KIVO_SERVICE_STOP) {
        unlink("/tmp/do_recover.chk");
        unlink("/tmp/do_recover_status.chk");
    }
    return 0;
}

// Stricter than Plain: the script has to exit with 0. Reload has no word and does nothing.
int Log(int action)
{
    const char *word = Word(action);
    return word && Script("S23kivologd.sh", word) == 0 ? 0x200000 : 0;
}

// bits only selects the row from the request. The result bits are fixed in the functions
// themselves, so a new row needs both.
struct Row {
    KIVOSERVICEMASK bits;
    bool skippedByGroup;  // handled by the database group when 0x20 is asked too
    int (*run)(int action);
};

// Media and index give "restart" as their reload word and relay gives "hup"; the rows that give
// Plain none ignore a reload. The download and spool rows run no script and simply report their
// bit for the actions they accept.
const Row kRows[] = {
    {KIVO_SERVICE_AFP, false, Afp},
    {KIVO_SERVICE_SMB, false, Smb},
    {KIVO_SERVICE_FTP, false, Ftp},
    {KIVO_SERVICE_SFTP, false, Sftp},
    {KIVO_SERVICE_MEDIA, true, [](int a) { return Plain("S86kivodms.sh", a, 0x100, "restart"); }},
    {KIVO_SERVICE_DOWNLOAD, true,
     [](int a) { return a >= KIVO_SERVICE_STOP && a <= KIVO_SERVICE_RELOAD ? 0x1000 : 0; }},
    {KIVO_SERVICE_INDEX, true, [](int a) { return Plain("S66kivoindexd.sh", a, 0x2000, "restart"); }},
    {KIVO_SERVICE_DATABASE, false, DatabaseGroup},
    {KIVO_SERVICE_NETBKP, false, NetBackup},
    {KIVO_SERVICE_WEB_SYS, false,
     [](int a) { return WebServer("S97apache-sys.sh", "/var/run/httpd-sys.pid", a); }},
    {KIVO_SERVICE_WEB_USER, false,
     [](int a) { return WebServer("S97apache-user.sh", "/var/run/httpd-user.pid", a); }},
    {KIVO_SERVICE_WEBDAV, false,
     [](int a) { return WebServer("S97apache-webdav.sh", "/var/run/httpd-webdav.pid", a); }},
    {KIVO_SERVICE_SPOOL, true,
     [](int a) { return a == KIVO_SERVICE_STOP || a == KIVO_SERVICE_START ? 0x40 : 0; }},
    {KIVO_SERVICE_PRINT, false, Printing},
    {KIVO_SERVICE_CRON, false, [](int a) { return StopThenStart("S04crond.sh", a, 0x4000); }},
    {KIVO_SERVICE_THUMB, false, [](int a) { return StopThenStart("S77kivomkthumbd.sh", a, 0x8000); }},
    {KIVO_SERVICE_FLV, false, [](int a) { return StopThenStart("S88kivomkflvd.sh", a, 0x20000); }},
    {KIVO_SERVICE_SURVEILLANCE, true,
     [](int a) { return StopThenStart("S82surveillance.sh", a, 0x10000); }},
    {KIVO_SERVICE_NFS, false, Nfs},
    {KIVO_SERVICE_RECOVERY, false, Recovery},
    {KIVO_SERVICE_MDNS, false, [](int a) { return Plain("S99avahi.sh", a, 0x80000); }},
    {KIVO_SERVICE_RELAY, false, [](int a) { return Plain("S13kivorelayd.sh", a, 0x100000, "hup"); }},
    {KIVO_SERVICE_LOG, false, Log},
    {KIVO_SERVICE_ISCSI, false, [](int a) { return Plain("S78iscsitrg.sh", a, 0x400000); }},
    {KIVO_SERVICE_DIR_CLIENT, false, [](int a) { return Plain("S11nslcd.sh", a, 0x1000000); }},
    {KIVO_SERVICE_DIR_SERVER, false, [](int a) { return Plain("S10slapd.sh", a, 0x8000000); }},
};

}  // namespace

int RunRows(KIVOSERVICEMASK request, int action)
{
    // For a restart of database and media together, the group stops and starts S86kivodms.sh, and
    // the media row is passed over so that it is not restarted a second time.
    const bool group = request & KIVO_SERVICE_DATABASE;
    int result = 0;
    for (const Row &row : kRows) {
        if (!(request & row.bits) || (group && row.skippedByGroup))
            continue;
        result |= row.run(action);
    }
    return result;
}

}  // namespace kivo::service
