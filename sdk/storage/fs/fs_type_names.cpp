/*
 * Slot order must follow the FS_TYPE_* ids, because FsTypeBit turns a slot's index into a mask
 * bit.
 */
#include "kivo_fs.h"

extern "C" const char g_rgszKivoFSTypeName[FS_TYPE_COUNT][FS_TYPE_NAME_SIZE] = {
    "reiserfs", "vfat", "ext3", "ext4", "ntfs", "cifs", "hfsplus", "iso9660", "udf",
};
