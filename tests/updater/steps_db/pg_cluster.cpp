/*
 * Builds a PostgreSQL cluster and runs it for the database tests under uid 1024, because
 * PostgreSQL refuses to run as root. MakePgCluster has to come first: it lays the accounts, runs
 * initdb, writes the start script and tool wrappers that the other functions use, and fills the
 * databases. Functions that need the server start it through that script and stop it again, so the
 * cluster lies stopped between calls. Tests and wrappers share state through files under /tmp: the
 * wrappers append their calls there and look there for orders to fail.
 */
#include "pg_cluster.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sstream>
#include <thread>

#include "devroot.h"
#include "services_fixture.h"

namespace kivo::test {
namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Runs a command as the cluster's owner.
std::string AsAdmin(const std::string& cmd)
{
    // setpriv changes the user of the one command it starts. In "a && b" only a would run as uid
    // 1024, and redirections are still opened by the calling shell.
    return "setpriv --reuid=1024 --regid=100 --clear-groups " + cmd;
}

// Appends line unless a line of the file begins with key.
void AddLine(const std::string& path, const std::string& key, const std::string& line)
{
    std::string text = FileExists(path) ? ReadFile(path) : std::string();
    // The first line has no newline before it, so it needs its own test. Keys carry their colon,
    // so "admin:" does not match a line for "administrator:".
    if (text.rfind(key, 0) == 0 || text.find("\n" + key) != std::string::npos)
        return;
    // Without this a file lacking its final newline would have the new entry glued to its last
    // line.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    WriteFile(path, text + line + "\n", path == "/etc/shadow" ? 0600 : 0644);
}

// A database with one marker row, on the running server.
bool CreateDatabase(const std::string& db, std::string* why)
{
    // The statement stands in double quotes for the shell and has single quotes for SQL, with db
    // put in as it is, so names must be plain words. For "photo" the row reads 'row of photo'.
    const std::string sql = "CREATE TABLE marker (v text); INSERT INTO marker VALUES ('row of " + db + "');";
    std::string out;
    // psql runs only after createdb succeeded, and 2>&1 puts the failing command's message into
    // the reason.
    if (Run(AsAdmin(std::string(kPgBin) + "/createdb -h /tmp/pgsock " + db + " 2>&1"), &out) != 0 ||
        Run(AsAdmin(std::string(kPgBin) + "/psql -q -h /tmp/pgsock -d " + db + " -c \"" + sql + "\" 2>&1"), &out) !=
            0) {
        *why = "database " + db + ": " + out;
        return false;
    }
    return true;
}

}  // namespace

bool MakePgCluster(std::string* why)
{
    // The root folder is made private; the server's user must reach its libraries.
    ::chmod("/", 0755);
    AddLine("/etc/passwd", "admin:", "admin:x:1024:100:System default user:/var/tmp:/bin/sh");
    AddLine("/etc/group", "users:", "users:x:100:");
    AddLine("/etc/shadow", "admin:", "admin:*:19000:0:99999:7:::");
    // root's su needs no password; the login form has its own PAM service.
    const char* kPam = "auth sufficient pam_rootok.so\naccount sufficient pam_permit.so\n"
                       "session required pam_permit.so\npassword required pam_deny.so\n";
    WriteFile("/etc/pam.d/su", kPam);
    WriteFile("/etc/pam.d/su-l", kPam);

    // initdb refuses a directory that is not empty, so an earlier cluster has to go.
    RemoveAll(kPgData);
    MustRun("mkdir -p /tmp/pgsock && chown 1024:100 /tmp/pgsock && chmod 0700 /tmp/pgsock");
    // The folder is made beforehand with its owner, since uid 1024 may lack the right to create
    // it. The server also insists on owning its data directory and on a private mode.
    MustRun(std::string("mkdir -p ") + kPgData + " && chown 1024:100 " + kPgData + " && chmod 0700 " + kPgData);
    std::string out;
    if (Run(AsAdmin(std::string(kPgBin) + "/initdb -D " + kPgData +
                    " -U admin --auth=trust -N --locale=C -E UTF8 2>&1"),
            &out) != 0) {
        *why = "initdb: " + out;
        return false;
    }
    // No /dev/shm in the device root; a private socket folder, no TCP.
    WriteFile(std::string(kPgData) + "/postgresql.auto.conf",
              "unix_socket_directories = '/tmp/pgsock'\nlisten_addresses = ''\n"
              "dynamic_shared_memory_type = sysv\nfsync = off\nmax_connections = 10\n"
              "shared_buffers = 8MB\n",
              0600);
    // With mode 0600 the server could not read the file unless it owned it. PostgreSQL reads this
    // file after postgresql.conf, so its values win over those initdb wrote.
    MustRun(std::string("chown 1024:100 ") + kPgData + "/postgresql.auto.conf");

    // The call is recorded first, then an exit code laid in /tmp/rc.exit ends the script before it
    // touches the server. With -w pg_ctl returns once the server is up or down, so a caller can
    // connect straight after start.
    WriteFile("/usr/kivo/etc/rc.d/S20pgsql.sh",
              std::string("#!/bin/sh\n"
                          "echo \"S20pgsql.sh $*\" >> /tmp/rc.record\n"
                          "if [ -r /tmp/rc.exit/S20pgsql.sh ]; then exit \"$(cat /tmp/rc.exit/S20pgsql.sh)\"; fi\n"
                          "as_admin() { setpriv --reuid=1024 --regid=100 --clear-groups \"$@\"; }\n"
                          "case \"$1\" in\n"
                          "start) as_admin ") +
                  kPgBin + "/pg_ctl -D " + kPgData + " -l " + kPgData + "/server.log -w -s start ;;\n" +
                  "stop) as_admin " + kPgBin + "/pg_ctl -D " + kPgData + " -m fast -w -s stop ;;\n" +
                  "*) exit 1 ;;\nesac\n",
              0755);
    // Debian's pg_dump has no -o (the device's older one keeps OIDs with it).
    WriteFile("/usr/kivo/pgsql/bin/pg_dump",
              std::string("#!/bin/sh\n"
                          "echo \"$(id -u) $*\" >> /tmp/fake.pg_dump.args\n"
                          "for db; do :; done\n"
                          "if [ -e \"/tmp/fail.pg_dump.$db\" ]; then echo '-- half a dump'; exit 1; fi\n"
                          "for a in \"$@\"; do\n"
                          "  if [ -z \"$started\" ]; then set --; started=1; fi\n"
                          "  [ \"$a\" = -o ] || set -- \"$@\" \"$a\"\n"
                          "done\n"
                          "PGHOST=/tmp/pgsock exec ") +
                  kPgBin + "/pg_dump \"$@\"\n",
              0755);
    // Records the caller's uid before the arguments, which lets a test see as whom the step ran
    // the tool. PGHOST leads to the private socket, as the server listens on no TCP address.
    WriteFile("/usr/kivo/pgsql/bin/dropdb",
              std::string("#!/bin/sh\n"
                          "echo \"$(id -u) $*\" >> /tmp/fake.dropdb.args\n"
                          "PGHOST=/tmp/pgsock exec ") +
                  kPgBin + "/dropdb \"$@\"\n",
              0755);
    InstallRcScripts({});

    // pg_ctl is told to be quiet, so the server's own log is added to the reason.
    if (Run("/usr/kivo/etc/rc.d/S20pgsql.sh start 2>&1", &out) != 0) {
        *why = "start: " + out + ReadFile(std::string(kPgData) + "/server.log");
        return false;
    }
    bool ok = true;
    for (const char* db : {"photo", "download", "surveillance", "roundcubemail", "mediaserver"}) {
        if (!CreateDatabase(db, why)) {
            // No return here: the server is running and must still be stopped below.
            ok = false;
            break;
        }
    }
    Run("/usr/kivo/etc/rc.d/S20pgsql.sh stop");
    // The start and stop above went into the record too, and tests should begin with an empty one.
    ClearRcRecord();
    return ok;
}

bool PgCreateDatabase(const std::string& db)
{
    std::string why;
    // A failed start skips the database, but stop runs in either case. These calls stay in the rc
    // record, so a test that checks it has to reset it afterwards.
    const bool started = Run("/usr/kivo/etc/rc.d/S20pgsql.sh start") == 0;
    const bool made = started && CreateDatabase(db, &why);
    Run("/usr/kivo/etc/rc.d/S20pgsql.sh stop");
    return made;
}

void StopPgServer()
{
    const std::string pidFile = std::string(kPgData) + "/postmaster.pid";
    if (!FileExists(pidFile))
        return;
    // The first line of postmaster.pid is the server's process id; unreadable text leaves pid at
    // 0.
    std::istringstream in(ReadFile(pidFile));
    pid_t pid = 0;
    in >> pid;
    // Zero or a negative number would make kill signal a whole process group. SIGINT asks
    // PostgreSQL for a fast shutdown, which does not wait for clients to leave.
    if (pid <= 0 || ::kill(pid, SIGINT) != 0)
        return;
    // Signal 0 only tests whether the process exists. The wait ends after at most 100 times 50 ms,
    // about five seconds, without reporting a server that is still there.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::vector<std::string> PgDatabases()
{
    std::vector<std::string> names;
    // An empty list means that the server did not start; a running cluster has at least its own
    // system databases.
    if (Run("/usr/kivo/etc/rc.d/S20pgsql.sh start") != 0)
        return names;
    std::string out;
    // -A and -t drop alignment, headings and the row count, so each line is one bare name.
    // postgres, template0 and template1 are among them.
    Run(AsAdmin(std::string(kPgBin) + "/psql -h /tmp/pgsock -d postgres -At -c 'SELECT datname FROM pg_database "
                                      "ORDER BY datname'"),
        &out);
    Run("/usr/kivo/etc/rc.d/S20pgsql.sh stop");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

void ResetPgRecords(const std::string& failDump)
{
    Run("rm -f /tmp/fail.pg_dump.*");
    // Mode 0666 lets the wrappers append whether a step runs them as root or as uid 1024.
    for (const char* tool : {"pg_dump", "dropdb"})
        WriteFile(std::string("/tmp/fake.") + tool + ".args", "", 0666);
    // The pg_dump wrapper takes its last argument as the database and looks for a file of that
    // name: "photo" makes /tmp/fail.pg_dump.photo, and only that dump fails.
    if (!failDump.empty())
        WriteFile("/tmp/fail.pg_dump." + failDump, "");
    ClearRcRecord();
}

std::vector<std::string> PgToolCalls(const std::string& tool)
{
    return ReadFakeArgs(tool);
}

}  // namespace kivo::test
