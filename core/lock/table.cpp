/*
 * Holds the one static array of lock entries that the lock, unlock and idle-file code share. Its
 * walkers step by pointer until they meet an entry whose bit is 0, and the idle-file code takes an
 * entry's distance from the start as its index, so both the row order and the closing row carry
 * meaning.
 */
#include "internal.h"

namespace kivo::core::lock {

KVLIBFILELOCK* Table()
{
    // One row more than KVLIB_LOCK_TABLE_SIZE, for the closing row. The idle-file arrays have no
    // slot for that row, so it must not be passed to them; lock_pw, the second row, uses slot 1.
    // Entries start with no stream and zero counters. Processes exclude each other only by locking
    // the same file, so a renamed file no longer shuts out a program that uses the old name.
    static KVLIBFILELOCK table[KVLIB_LOCK_TABLE_SIZE + 1] = {
        {nullptr, KVLIB_LOCK_DIR "lock_kivoinfo", KVLIB_LOCK_KIVOINFO, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_pw", KVLIB_LOCK_PW, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_gr", KVLIB_LOCK_GR, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_rc", KVLIB_LOCK_RC, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_host", KVLIB_LOCK_HOST, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_smb", KVLIB_LOCK_SMB, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_exports", KVLIB_LOCK_EXPORTS, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_nw", KVLIB_LOCK_NW, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_apple", KVLIB_LOCK_APPLE, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_snmp", KVLIB_LOCK_SNMP, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_win", KVLIB_LOCK_WIN, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_tapebkp", KVLIB_LOCK_TAPEBKP, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_connect", KVLIB_LOCK_CONNECT, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_usbidmap", KVLIB_LOCK_USBIDMAP, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_duseruid", KVLIB_LOCK_DUSERUID, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_dusergid", KVLIB_LOCK_DUSERGID, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_fstab", KVLIB_LOCK_FSTAB, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_hotswap", KVLIB_LOCK_HOTSWAP, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_space", KVLIB_LOCK_SPACE, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_ttys1", KVLIB_LOCK_TTYS1, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_srvmgr", KVLIB_LOCK_SRVMGR, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_kivomount", KVLIB_LOCK_KIVOMOUNT, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_lunbkptask", KVLIB_LOCK_LUNBKPTASK, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_lunbkp_env", KVLIB_LOCK_LUNBKP_ENV, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_pkg", KVLIB_LOCK_PKG, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_ftp_currlog", KVLIB_LOCK_FTP_CURRLOG, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_sshd_refernce", KVLIB_LOCK_SSHD_REF, 0, 0},
        {nullptr, KVLIB_LOCK_DIR "lock_sftp_currlog", KVLIB_LOCK_SFTP_CURRLOG, 0, 0},
        {nullptr, nullptr, 0, 0, 0},
    };
    return table;
}

}  // namespace kivo::core::lock
