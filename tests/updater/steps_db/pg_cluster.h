// A real PostgreSQL 15 cluster in the device root for the database steps:
// made once per test program, owned by the device's "admin" (uid 1024), its
// socket in a private folder. The device's start script and database tools
// are stand-ins that record their calls and run Debian's programs.
#pragma once

#include <string>
#include <vector>

namespace kivo::test {

constexpr const char* kPgData = "/var/tmp/pgcluster";

// Lays the admin user (passwd, shadow, PAM for su), makes the cluster with
// the five application databases, one marker row in each, and installs
// "/usr/kivo/etc/rc.d/S20pgsql.sh", "/usr/kivo/pgsql/bin/pg_dump" and
// "dropdb". false (with the reason) when any of it failed.
bool MakePgCluster(std::string* why);

// Starts the server, makes the database with its marker row, stops it.
bool PgCreateDatabase(const std::string& db);

// Stops a server still running, by its pid file.
void StopPgServer();

// Starts the server, asks it for its databases, stops it again.
std::vector<std::string> PgDatabases();

// Forgets the recorded calls of the stand-ins; a dump of db fails from now
// on (after writing a line) when failDump names it.
void ResetPgRecords(const std::string& failDump = {});
// "UID ARGS" of each pg_dump or dropdb call ("pg_dump", "dropdb").
std::vector<std::string> PgToolCalls(const std::string& tool);

}  // namespace kivo::test
