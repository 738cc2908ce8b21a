// The two boards' built-in flash tables.
#include "state.h"

extern "C" {

// Eight partitions and the null pair fill all nine places, so one more partition needs a larger
// UPDT_MAX_DEVICE_PAIRS to keep the end mark. The names must match those of the patch table, whose
// rows are looked up here by name.
const UPDT_DEVICE_MAP gNormalDeviceMap[UPDT_MAX_DEVICE_PAIRS] = {
    {"RedBoot", "/dev/mtd0"},        {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},          {"AllLib.tgz", "/dev/mtd3"},
    {"vendor", "/dev/mtd4"},         {"kivocfg", "/dev/mtd5"},
    {"RedBoot Config", "/dev/mtd6"}, {"FIS Directory", "/dev/mtd7"},
    {nullptr, nullptr},
};

// Without AllLib.tgz and kivocfg the later partitions move up: vendor is mtd3 instead of mtd4, and
// FIS Directory mtd5 instead of mtd7.
const UPDT_DEVICE_MAP gJuniorDeviceMap[UPDT_MAX_DEVICE_PAIRS] = {
    {"RedBoot", "/dev/mtd0"},        {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},          {"vendor", "/dev/mtd3"},
    {"RedBoot Config", "/dev/mtd4"}, {"FIS Directory", "/dev/mtd5"},
    {nullptr, nullptr},
};

// The plan's numbers and fneedupdate start at 0, so rollback skips a row until the run marks it;
// the closing 1 is flag.
#define UPDT_ROW(name, file) {name, file, 0, 0, 0, 0, 0, 0, 1}

// The eight rows must agree with UPDT_NORMAL_PATCH_ROWS. The ninth is zero-filled, and its null
// name ends the table.
const UPDT_PATCH_ENTRY gNormalPatchTable[UPDT_MAX_PATCH_ROWS] = {
    UPDT_ROW("RedBoot", "RedBoot.msys"),
    UPDT_ROW("zImage", "zImage"),
    UPDT_ROW("rd.gz", "rd.bin"),
    UPDT_ROW("AllLib.tgz", "AllLib.tgz"),
    UPDT_ROW("vendor", "vendor"),
    UPDT_ROW("kivocfg", "kivocfg"),
    UPDT_ROW("RedBoot Config", "RedBoot Config"),
    UPDT_ROW("FIS Directory", "FIS Directory"),
};

// Six rows, as UPDT_JUNIOR_PATCH_ROWS states, leaving three zero-filled. Rollback walks the rows
// in this order.
const UPDT_PATCH_ENTRY gJuniorPatchTable[UPDT_MAX_PATCH_ROWS] = {
    UPDT_ROW("RedBoot", "RedBoot.msys"),
    UPDT_ROW("zImage", "zImage"),
    UPDT_ROW("rd.gz", "rd.bin"),
    UPDT_ROW("vendor", "vendor"),
    UPDT_ROW("RedBoot Config", "RedBoot Config"),
    UPDT_ROW("FIS Directory", "FIS Directory"),
};

#undef UPDT_ROW

}  // extern "C"
