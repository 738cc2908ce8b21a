/*
 * Holds the tables that tell the generic backup code how each kind's sections map onto its record
 * type. A row gives the field type, the key to read, the key to write, the member's offset and a
 * default. KindOf finds the kind, and Alloc, SetOne and Free then walk its rows.
 */
#include <cstddef>
#include <iterator>

#include "internal.h"

namespace kivo::backup {
namespace {

using T = FieldType;

#define NET(f) offsetof(KIVONETBKPCONF, f)
// A null write key makes SetOne leave the field out. server_pass2 is read twice, as stored and
// decoded into szPlainPass, and only the stored form is written back. bandwidthlimit likewise
// feeds a number and an on/off flag: 512 gives 512 and 1, a missing key gives 0 and 0. Alloc uses
// the default column for Int and DestType rows only.
const Field kNetFields[] = {
    {T::Int, "last_bkp_status", "last_bkp_status", NET(lastBkpStatus), -1},
    {T::Int, "ssh", "ssh", NET(blSSH), 0},
    {T::Int, "compression", "data_compression", NET(blCompression), 0},
    {T::Int, "blockbkp", "blockbkp", NET(blBlockBkp), 0},
    {T::Int, "incrbkp", "incrbkp", NET(blIncrBkp), 0},
    {T::Int, "metadatabkp", nullptr, NET(blMetadataBkp), 1},
    {T::Int, "kivoeabkp", nullptr, NET(blEABkp), 1},
    {T::Int, "server_type", "server_type", NET(serverType), 1},
    {T::Section, nullptr, nullptr, NET(szSection), 0},
    {T::Str, "bkp_server", "bkp_server", NET(szServer), 0},
    {T::Str, "bkp_ip", "bkp_ip", NET(szServerIP), 0},
    {T::Str, "bkp_auth_user", "bkp_auth_user", NET(szAuthUser), 0},
    {T::Str, "server_pass", "server_pass", NET(szServerPass), 0},
    {T::Str, "last_bkp_time", "last_bkp_time", NET(szLastBkpTime), 0},
    {T::Str, "bkp_module", "bkp_module", NET(szModule), 0},
    {T::Str, "server_pass2", "server_pass2", NET(szServerPass2), 0},
    {T::Str, "bkp_folders", "bkp_folders", NET(szFolders), 0},
    {T::Str, "bkp_apps", "bkp_apps", NET(szApps), 0},
    {T::DataVersion, "data_version", "data_version", NET(dataVersion), 1},
    {T::PlainPass, "server_pass2", nullptr, NET(szPlainPass), 0},
    {T::Str, "last_bkp_user", "last_bkp_user", NET(szLastBkpUser), 0},
    {T::HostMacDir, "dest_directory", nullptr, NET(szDestDir), 0},
    {T::TaskId, "task_id", nullptr, NET(szTaskId), 0},
    {T::Int, "maxConfVersion", "maxConfVersion", NET(maxConfVersion), 1},
    {T::Bandwidth, "bandwidthlimit", "bandwidthlimit", NET(bandwidthLimit), 0},
    {T::BandwidthOn, "bandwidthlimit", nullptr, NET(blBandwidthLimit), 0},
};
#undef NET

#define S3(f) offsetof(KIVONETBKPS3CONF, f)
// The Section row has no keys: Alloc fills it from the section name, and SetOne takes the name to
// write from it, refusing a record where it is null or empty. Each table therefore needs such a
// row.
const Field kS3Fields[] = {
    {T::Int, "last_bkp_status", "last_bkp_status", S3(lastBkpStatus), -1},
    {T::Int, "ssh", "ssh", S3(blSSH), 0},
    {T::Int, "incrbkp", "incrbkp", S3(blIncrBkp), 0},
    {T::Int, "metadatabkp", nullptr, S3(blMetadataBkp), 1},
    {T::Int, "kivoeabkp", nullptr, S3(blEABkp), 1},
    {T::Int, "RRS", "RRS", S3(blRRS), 0},
    {T::Section, nullptr, nullptr, S3(szSection), 0},
    {T::Str, "accesskey", "accesskey", S3(szAccessKey), 0},
    {T::Str, "secretkey", "secretkey", S3(szSecretKey), 0},
    {T::Str, "last_bkp_time", "last_bkp_time", S3(szLastBkpTime), 0},
    {T::Str, "bucket_name", "bucket_name", S3(szBucket), 0},
    {T::Str, "bkp_folders", "bkp_folders", S3(szFolders), 0},
    {T::Str, "bkp_apps", "bkp_apps", S3(szApps), 0},
    {T::HostMacDir, "dest_directory", nullptr, S3(szDestDir), 0},
    {T::TaskId, "task_id", nullptr, S3(szTaskId), 0},
    {T::Int, "maxConfVersion", "maxConfVersion", S3(maxConfVersion), 1},
};
#undef S3

#define LOC(f) offsetof(KIVOLOCALBKPCONF, f)
// dest_directory falls back to the fixed name LocalBackup here, where the other tables use the
// host string; task_id still needs that string when its key is missing.
const Field kLocalFields[] = {
    {T::DestType, "dest_type", "dest_type", LOC(destType), -1},
    {T::Int, "incrbkp", "incrbkp", LOC(blIncrBkp), 0},
    {T::Int, "metadatabkp", nullptr, LOC(blMetadataBkp), 1},
    {T::Int, "kivoeabkp", nullptr, LOC(blEABkp), 1},
    {T::Section, nullptr, nullptr, LOC(szSection), 0},
    {T::Str, "dest_id", "dest_id", LOC(szDestId), 0},
    {T::Str, "dest_share", "dest_share", LOC(szDestShare), 0},
    {T::Str, "bkp_folders", "bkp_folders", LOC(szFolders), 0},
    {T::Str, "bkp_apps", "bkp_apps", LOC(szApps), 0},
    {T::Str, "last_bkp_time", "last_bkp_time", LOC(szLastBkpTime), 0},
    {T::Str, "last_bkp_result", "last_bkp_result", LOC(szLastBkpResult), 0},
    {T::LocalDir, "dest_directory", nullptr, LOC(szDestDir), 0},
    {T::TaskId, "task_id", nullptr, LOC(szTaskId), 0},
    {T::Int, "maxConfVersion", "maxConfVersion", LOC(maxConfVersion), 1},
};
#undef LOC

// A row's place is its kind number, because KindOf indexes by position and does not look at the
// first column, so rows must keep the order of the kind constants.
const Kind kBackupKinds[] = {
    {KIVO_BKP_KIND_NET, SZF_NETBKP_CONF, 2, "KIVONetBkpConfAlloc", sizeof(KIVONETBKPCONF), kNetFields,
     std::size(kNetFields)},
    {KIVO_BKP_KIND_LOCAL, SZF_LOCALBKP_CONF, 1, "KIVOLocalBkpConfAlloc", sizeof(KIVOLOCALBKPCONF), kLocalFields,
     std::size(kLocalFields)},
    {KIVO_BKP_KIND_S3, SZF_NETBKPS3_CONF, 3, "KIVONetBkpS3ConfAlloc", sizeof(KIVONETBKPS3CONF), kS3Fields,
     std::size(kS3Fields)},
};

}  // namespace

// With three rows, 0 to 2 are valid; -1 or 3 gives null, which callers have to test before use.
const Kind *KindOf(int kind)
{
    return kind >= 0 && kind < static_cast<int>(std::size(kBackupKinds)) ? &kBackupKinds[kind] : nullptr;
}

}  // namespace kivo::backup
