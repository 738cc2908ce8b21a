// The step tables, in walking order. The thresholds are not sorted: the rows
// run exactly in this order.
#include "config/config_upgrade.h"
#include "steps/config_steps.h"

// These short names let a row say just NETWORK or SERVICE: UPDT_ROW pastes that word onto
// UPDT_EV_. A new start-up point needs its own define here and an #undef at the end.
#define UPDT_EV_NETWORK UPDT_EVENT_BEFORE_NETWORK_START
#define UPDT_EV_SPACE UPDT_EVENT_BEFORE_SPACE_ASSEMBLE
#define UPDT_EV_CORVD UPDT_EVENT_BEFORE_CORVD_START
#define UPDT_EV_SERVICE UPDT_EVENT_BEFORE_SERVICE_START

// UPDT_ROW(547, UpdateMTUKey, NETWORK) becomes {(547), (UpdateMTUKey),
// UPDT_EVENT_BEFORE_NETWORK_START, "UpdateMTUKey"}. The name is made from the function's own
// identifier, so the name in the log cannot drift from the step it stands for.
#define UPDT_ROW(threshold, step, ev) {(threshold), (step), UPDT_EV_##ev, #step}
// RunTable stops at the row that has neither name nor function; without it the walk would read
// past the array. Threshold 0 cannot mark the end, since real rows use it too.
#define UPDT_ROW_END {0, nullptr, UPDT_EVENT_ALL, nullptr}

extern "C" {

// A walk from build 2000 at before_service_start passes over the row of 1911, runs the one of 2004
// and runs the SERVICE rows of threshold 0. The limit is inclusive: build 1806 still gets both
// 1806 rows, build 1807 neither. Table order holds within one walk, so a NETWORK row placed after
// a SERVICE row does not wait for it when each start-up point makes its own call. Rows of
// threshold 0 run again at each walk of their event and must bear being repeated.
const UPDT_CONFIG_STEP gUpdtConfigSteps[] = {
    UPDT_ROW(659, UpdateFTPPassivePortRange, SERVICE),
    UPDT_ROW(552, UpdateRsyncdSecrets, SERVICE),
    UPDT_ROW(555, UpdateSmmspGroup, SERVICE),
    UPDT_ROW(681, UpdateLocalbkp, SERVICE),
    UPDT_ROW(1320, UpgradePHPUserSetting, SERVICE),
    UPDT_ROW(1403, UpdatePHPUserSettingDisplayErrors, SERVICE),
    UPDT_ROW(1521, UpdateAddNewPathToOpenBaseDir, SERVICE),
    UPDT_ROW(1537, UpdateHttpsSetting, SERVICE),
    UPDT_ROW(1540, UpdateForceEnablePdoPgsql, SERVICE),
    UPDT_ROW(1565, UpdatePHPUserSettingSafeModeExecDir, SERVICE),
    UPDT_ROW(1806, UpdateAddEtcDefToOpenBaseDir, SERVICE),
    UPDT_ROW(1806, UpdateForceEnableMbstring, SERVICE),
    UPDT_ROW(1568, UpdateNTPServer, SERVICE),
    UPDT_ROW(1587, UpdateDelS2SEntryFromCrontab, SERVICE),
    UPDT_ROW(1593, UpdateUsrKivoEtcPreference, SERVICE),
    UPDT_ROW(807, UpgradeCodePage, SERVICE),
    UPDT_ROW(1598, UpgradeNetBackupDataFormat, SERVICE),
    UPDT_ROW(1507, UpdateDefaultFanSpeedType, SERVICE),
    UPDT_ROW(1523, UpdateGenerateNewThumbnails, SERVICE),
    UPDT_ROW(702, UpdatePhotoEadirPrivilege, SERVICE),
    UPDT_ROW(1499, UpdateDropMediaDB, SERVICE),
    UPDT_ROW(882, UpdateBackupPgSqlDB, SERVICE),
    UPDT_ROW(1518, UpdateAddAdminGroup, SERVICE),
    UPDT_ROW(1525, UpdateFirewallConf, SERVICE),
    UPDT_ROW(0, UpdateUnlinkManUtil, SERVICE),
    UPDT_ROW(0, UpdateUnlinkOldPHPConf, SERVICE),
    UPDT_ROW(0, UpdateCrondConf, SERVICE),
    UPDT_ROW(0, UpdateZoneInfo, SERVICE),
    UPDT_ROW(547, UpdateMTUKey, NETWORK),
    // Before the user list: on a device without a shadow file it makes the
    // one the user cache is built from.
    UPDT_ROW(775, UpdateCreateMailDeckUsers, SERVICE),
    UPDT_ROW(770, UpdatePasswdUserHomePathSet, SERVICE),
    UPDT_ROW(770, UpdateUserConfInit, SERVICE),
    UPDT_ROW(1527, UpdateKivoUserAppPrivilegeInit, SERVICE),
    UPDT_ROW(2004, RemoveFileDeckPriv, SERVICE),
    UPDT_ROW(865, UpgradeBondMTUKey, NETWORK),
    UPDT_ROW(867, UpdateConvertFTPWriteOnly, SERVICE),
    UPDT_ROW(886, UpdateRemoveALB, SERVICE),
    UPDT_ROW(886, UpdateConvertFTPBlockIP, SERVICE),
    UPDT_ROW(887, UpdateSqueezeCenter, SERVICE),
    UPDT_ROW(902, UpdateRemoveMailTestKey, SERVICE),
    UPDT_ROW(1073, UpdateRemoveShadowWorldRead, SERVICE),
    UPDT_ROW(1074, UpdateAddRunTelnetInKivoinfo, SERVICE),
    UPDT_ROW(1100, UpdateAddRsyncCharSetInfo, SERVICE),
    UPDT_ROW(1213, UpdateIPsdenyforIPv6, SERVICE),
    UPDT_ROW(1312, UpgradeEA, SERVICE),
    UPDT_ROW(1237, UpdateNetBkp, SERVICE),
    UPDT_ROW(1565, UpdateNetbkpConfigServerName, SERVICE),
    UPDT_ROW(1233, UpdateMovePgSQL, SERVICE),
    UPDT_ROW(1239, UpdateSNMPConfigforIPv6, SERVICE),
    UPDT_ROW(1244, UpdateMigrateISCSIConf, SERVICE),
    UPDT_ROW(1311, UpdateSchedPowerConfig, CORVD),
    UPDT_ROW(1835, UpdateForceEnableCurl, SERVICE),
    UPDT_ROW(1891, UpdateFirewallPPPoEConf, SERVICE),
    UPDT_ROW(1869, UpdateRenewUserGroupID, SERVICE),
    UPDT_ROW(1911, UpdateTimeZoneName, SERVICE),
    UPDT_ROW(1918, UpdateFileSecKeys, SERVICE),
    UPDT_ROW(2123, UpdateExtraPortToFirewall, SERVICE),
    UPDT_ROW(2134, UpdateDisableZendGuardLoader, SERVICE),
    UPDT_ROW(2140, UpdateAddAdminUsersToSmbConf, SERVICE),
    UPDT_ROW(2150, UpdateDisableIntl, SERVICE),
    UPDT_ROW(2156, UpdateAutoUpdateSchedule, SERVICE),
    UPDT_ROW(2157, UpdateUPnPRouterConf, SERVICE),
    UPDT_ROW(2170, UpdateMoveServerCACert, SERVICE),
    UPDT_ROW(2173, UpdateBkpSharesToFolders, SERVICE),
    UPDT_ROW(2177, UpdateApacheAltPortConf, SERVICE),
    UPDT_ROW(2178, UpdateEventPassCrypt, SERVICE),
    UPDT_ROW(2198, UpdateSmbpasswdRemoveSystemUsers, SERVICE),
    UPDT_ROW(2201, UpdateRemovePackageRcScripts, SERVICE),
    UPDT_ROW(2205, UpdateEventPassReEncrypt, SERVICE),
    UPDT_ROW(2205, UpdateSmsPassReEncrypt, SERVICE),
    UPDT_ROW(2520, UpdateNtpToNtpd, SERVICE),
    UPDT_ROW(2532, UpdateSNMPLocalCommunity, SERVICE),
    UPDT_ROW(2534, UpdateRecycleBinConf, SERVICE),
    UPDT_ROW(2558, UpdateBackupMailServerConf, SERVICE),
    UPDT_ROW(2615, UpdateNtpClientServer, SERVICE),
    UPDT_ROW(2615, UpdateDomainDNS, SERVICE),
    UPDT_ROW(2636, UpdateNtpConf, SERVICE),
    UPDT_ROW(2636, UpdateDdnsHeartbeat, SERVICE),
    UPDT_ROW_END,
};

// Walked after table 1, on the -c road only.
const UPDT_CONFIG_STEP gUpdtMigrationSteps[] = {
    UPDT_ROW(0, MigrateSetConfigureToNo, SPACE),
    UPDT_ROW(0, MigrateCheckKivoLog, SERVICE),
    UPDT_ROW(0, MigrateCheckInfoMaxLanPort, NETWORK),
    UPDT_ROW(0, MigrateCheckDomainConf, SPACE),
    UPDT_ROW(0, MigrateRemoveWifiConf, NETWORK),
    UPDT_ROW_END,
};

// UPDTRunConfigTablesWith falls back to this pair when its caller passes null. Both members have
// the same type, so swapping them would still compile: the migration steps would then run on every
// walk, and the configuration steps only when migration is asked for.
const UPDT_CONFIG_TABLES gUpdtConfigTables = {gUpdtConfigSteps, gUpdtMigrationSteps};

}  // extern "C"

#undef UPDT_ROW_END
#undef UPDT_ROW
#undef UPDT_EV_SERVICE
#undef UPDT_EV_CORVD
#undef UPDT_EV_SPACE
#undef UPDT_EV_NETWORK
