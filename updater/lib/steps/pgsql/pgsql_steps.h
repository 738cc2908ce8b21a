// Operations the database steps share with one another (and the tests).
// C++ only.
#pragma once

extern "C" {

// The application databases dumped into "<first volume>/.@pgsql_upgrade"
// before a format change: 0, -1 when the dump folder or a dump failed (a
// failed dump never replaces one taken before).
int UPDTBackupPgSqlDB(void);
// The media server's database dropped so that it is rebuilt: 0, -1 when
// dropdb failed (also when the database is gone already).
int UPDTDropMediaDB(void);

// Where the database directory should move: 0 with the mount point in
// szPath when an internal volume has room (also 0, szPath untouched, when
// nothing needs to move or only external volumes are mounted), the MiB
// still needed (> 0) when none has room, -1 on bad arguments or failures.
int UPDTFindVoltoMovePGSQL(char* szPath, int cbPath);

// Copies the database directory to "<szVolume>/@database/pgsql" and points
// the service's link at it; the system partition's copy stays. 0 / -1.
int UPDTMovePgSQLToVolume(const char* szVolume);

// Finishes a move the system prepared before the upgrade ("/.pgsql_bkp"). 0 / -1.
int RenamePgSQL(void);
// 1 when "/.pgsql_bkp" exists, else 0.
int IsPgSQLBackupExist(void);
// The first line of szPath, without its newline, into szOut. 0 / -1.
int UPDTReadUUID(const char* szPath, char* szOut, int cbOut);
// The mount point of the volume with that id, as the space tool answers. 0 / -1.
int UPDTGetVolPathByUUID(const char* szUUID, char* szOut, int cbOut);
}

namespace kivo::updt::pgsql {

inline constexpr const char* kSystemDir = "/var/database/pgsql";
inline constexpr const char* kStartScript = "/usr/kivo/etc/rc.d/S20pgsql.sh";
inline constexpr const char* kMoveMarker = "/.pgsql_bkp";
inline constexpr int kServiceId = 11;

// Starts the database, runs `work` whatever the start did (its result into
// *pWork), stops it. -1 when starting or stopping failed, else 0.
int WithDatabase(int (*work)(void), int* pWork);

// The service's link names a copy of the database other than the system
// partition's: the database has moved.
bool DatabaseOnVolume();

// "/usr/kivo/bin/kivoindex -R all": the media index rebuilt after the
// database changed. Its result is not looked at.
void ReindexMedia();

}  // namespace kivo::updt::pgsql
