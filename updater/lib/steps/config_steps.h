/* Every configuration and migration step the step tables name. Each is
 * defined in the steps folder of its theme; a step that is not written yet
 * is only declared here and its table row stays unbound. A step's source
 * includes this header, so that its definition takes these C names. */
#ifndef UPDT_CONFIG_STEPS_H
#define UPDT_CONFIG_STEPS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Table 1, in table order. */
int UpdateFTPPassivePortRange(void);
int UpdateRsyncdSecrets(void);
int UpdateSmmspGroup(void);
int UpdateLocalbkp(void);
int UpgradePHPUserSetting(void);
int UpdatePHPUserSettingDisplayErrors(void);
int UpdateAddNewPathToOpenBaseDir(void);
int UpdateHttpsSetting(void);
int UpdateForceEnablePdoPgsql(void);
int UpdatePHPUserSettingSafeModeExecDir(void);
int UpdateAddEtcDefToOpenBaseDir(void);
int UpdateForceEnableMbstring(void);
int UpdateNTPServer(void);
int UpdateDelS2SEntryFromCrontab(void);
int UpdateUsrKivoEtcPreference(void);
/* Converts two code-page keys and removes a third; the result is 0 whatever becomes of each key. */
int UpgradeCodePage(void);
/* Returns 0 whether or not the marker could be made; a failure shows just in the log line of
   UPDTExecute. */
int UpgradeNetBackupDataFormat(void);
/* Returns -1 for a fan table type outside 1 to 4 or when the new mode cannot be set. Type 1 needs
   no change and gives 0. */
int UpdateDefaultFanSpeedType(void);
/* A missing photo link counts as success, as there is nothing to queue; another readlink failure
   gives -1. */
int UpdateGenerateNewThumbnails(void);
/* An entry that cannot be opened or changed does not stop the walk, but the step then returns -1
   without a closing line. */
int UpdatePhotoEadirPrivilege(void);
int UpdateDropMediaDB(void);
int UpdateBackupPgSqlDB(void);
int UpdateAddAdminGroup(void);
int UpdateFirewallConf(void);
/* A file that is already gone counts as done, so a repeat gives 0. */
int UpdateUnlinkManUtil(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateCrondConf(void);
int UpdateZoneInfo(void);
int UpdateMTUKey(void);
int UpdatePasswdUserHomePathSet(void);
int UpdateUserConfInit(void);
int UpdateKivoUserAppPrivilegeInit(void);
int RemoveFileDeckPriv(void);
int UpdateCreateMailDeckUsers(void);
int UpgradeBondMTUKey(void);
/* The lines it writes no longer hold the old option's name, so a repeat finds nothing to change. */
int UpdateConvertFTPWriteOnly(void);
int UpdateRemoveALB(void);
int UpdateConvertFTPBlockIP(void);
/* A file that is missing or already a link is skipped. When one of the files fails, the other is
   still tried and the result is -1. */
int UpdateSqueezeCenter(void);
/* An absent key gives 0; a failed removal returns -1 without a closing line. */
int UpdateRemoveMailTestKey(void);
int UpdateRemoveShadowWorldRead(void);
int UpdateAddRunTelnetInKivoinfo(void);
/* Adds its line ahead of the first module header, or at the end of a file without modules. */
int UpdateAddRsyncCharSetInfo(void);
int UpdateIPsdenyforIPv6(void);
int UpgradeEA(void);
int UpdateNetBkp(void);
int UpdateNetbkpConfigServerName(void);
int UpdateMovePgSQL(void);
int UpdateSNMPConfigforIPv6(void);
int UpdateMigrateISCSIConf(void);
int UpdateSchedPowerConfig(void);
int UpdateForceEnableCurl(void);
int UpdateFirewallPPPoEConf(void);
int UpdateRenewUserGroupID(void);
int UpdateTimeZoneName(void);
int UpdateFileSecKeys(void);
int UpdateExtraPortToFirewall(void);
int UpdateDisableZendGuardLoader(void);
int UpdateAddAdminUsersToSmbConf(void);
int UpdateDisableIntl(void);
int UpdateAutoUpdateSchedule(void);
int UpdateUPnPRouterConf(void);
int UpdateMoveServerCACert(void);
int UpdateBkpSharesToFolders(void);
int UpdateApacheAltPortConf(void);
int UpdateEventPassCrypt(void);
int UpdateSmbpasswdRemoveSystemUsers(void);
int UpdateRemovePackageRcScripts(void);
int UpdateEventPassReEncrypt(void);
int UpdateSmsPassReEncrypt(void);
int UpdateNtpToNtpd(void);
int UpdateSNMPLocalCommunity(void);
int UpdateRecycleBinConf(void);
int UpdateBackupMailServerConf(void);
int UpdateNtpClientServer(void);
int UpdateDomainDNS(void);
int UpdateNtpConf(void);
int UpdateDdnsHeartbeat(void);

/* Table 2. */
int MigrateSetConfigureToNo(void);
int MigrateCheckKivoLog(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckDomainConf(void);
int MigrateRemoveWifiConf(void);

#ifdef __cplusplus
}
#endif
#endif
