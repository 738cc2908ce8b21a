// The updater's entry: start records, options, and the three roads. The
// upgrade run gives back what it took in a fixed order on its way out, so
// each step below only says where that way out starts.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <syslog.h>
#include <unistd.h>

#include "checks/checks.h"
#include "config/config_upgrade.h"
#include "entry.h"
#include "flash/flash.h"
#include "handover/handover.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "progress/progress.h"
#include "state/state.h"

namespace {

// A parent process sees this as 255, since an exit status keeps its low eight bits.
constexpr int kExitBadOption = -1;
// A colon marks the letter before it as taking an argument. ReportBadOption searches this same
// string, so a new option needs no change there.
constexpr const char kOptString[] = "hgxv:r:c:p:d:";

const char *const kUsage[] = {
    ("updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version "
     "file]] [-d vol]"),
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to KivoUpgrade.tar, default to mv hda1.tgz to KivoUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

void PrintUsage(FILE *out)
{
    for (const char *line : kUsage) {
        fputs(line, out);
        fputc('\n', out);
    }
}

// A command line the updater cannot act on: the device's callers read the
// syslog line, a person at a terminal reads this, then the usage.
__attribute__((format(printf, 1, 2))) void CommandLineError(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("updater: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    PrintUsage(stderr);
}

// getopt answers '?' both for an unknown option and for a missing argument.
void ReportBadOption()
{
    // An optopt of 0 would make strchr find the terminator, and ':' would match a separator. For
    // -v without a value, the character after 'v' is ':', so the argument is missing; for an
    // unknown letter strchr gives null.
    const char *known = optopt > 0 && optopt != ':' ? strchr(kOptString, optopt) : nullptr;
    if (known && known[1] == ':')
        CommandLineError("option -%c needs an argument", optopt);
    else if (optopt > ' ' && optopt < 0x7f)
        CommandLineError("invalid option -%c", optopt);
    else
        CommandLineError("invalid option");
}

// Carries what the command line chose to UPDTMain and UpgradeRun. The volume and the -g flag go
// straight into the globals instead.
struct Options {
    char event[64] = {};
    char versionFile[128] = {};
    bool configRoad = false;
    bool checkRoad = false;
    // Leaves out AnalyzePatch and the backup of the migration image.
    bool noAnalysis = false;  // -r
};

// A value that does not fit its field would name another path: refuse it.
bool CopyArg(char *dst, size_t cb, const char *src)
{
    // cb counts the terminator too: the 32 bytes of gszVolume take at most 31 characters.
    if (strlen(src) >= cb)
        return false;
    memcpy(dst, src, strlen(src) + 1);
    return true;
}

// 1: go on; 0: -h printed the usage; -1: a bad option.
int ParseOptions(int argc, char **argv, Options &opt)
{
    optind = 1;
    // Silences getopt's own messages, as ReportBadOption prints them in the updater's form.
    opterr = 0;
    int c;
    while ((c = getopt(argc, argv, kOptString)) != -1) {
        size_t cb = 0;  // the field of the option's argument
        bool fits = true;
        switch (c) {
        case 'h':
            puts("Firmware updater of the network storage device");
            PrintUsage(stdout);
            return 0;
        case 'g':
            gIsGroupUpdate = 1;
            break;
        case 'x':
            break;
        case 'v':
            // cb is set within the call so that the error below can name the limit. -v, -r and -d
            // share gszVolume, so the last one given wins.
            fits = CopyArg(gszVolume, cb = sizeof gszVolume, optarg);
            break;
        case 'r':
            fits = CopyArg(gszVolume, cb = sizeof gszVolume, optarg);
            opt.noAnalysis = true;
            break;
        case 'c':
            fits = CopyArg(opt.event, cb = sizeof opt.event, optarg);
            opt.configRoad = true;
            break;
        case 'p':
            fits = CopyArg(opt.versionFile, cb = sizeof opt.versionFile, optarg);
            break;
        case 'd':
            fits = CopyArg(gszVolume, cb = sizeof gszVolume, optarg);
            opt.checkRoad = true;
            break;
        default:
            KIVO_LOG(LOG_ERR, "updater: invalid option [%c]", c);
            ReportBadOption();
            return -1;
        }
        if (!fits) {
            KIVO_LOG(LOG_ERR, "updater: argument of [-%c] too long", c);
            CommandLineError("the argument of -%c is longer than %zu characters", c, cb - 1);
            return -1;
        }
    }
    return 1;
}

// The package directory: where the program itself lies.
bool SetUpdaterDir(const char *argv0)
{
    // "/volume1/upd@te/updater" gives "/volume1/upd@te", and "/updater" gives an empty text that
    // becomes "/". A bare "updater" has no slash and falls back to the upd@te folder on the
    // volume; snprintf returns the full length, so a cut path shows as a result not below the
    // buffer size.
    const char *slash = strrchr(argv0, '/');
    if (!slash)
        return snprintf(gszUpdaterDir, sizeof gszUpdaterDir, "%s/upd@te", gszVolume) <
               static_cast<int>(sizeof gszUpdaterDir);
    const size_t len = static_cast<size_t>(slash - argv0);
    if (len >= sizeof gszUpdaterDir)
        return false;
    memcpy(gszUpdaterDir, argv0, len);
    gszUpdaterDir[len] = '\0';
    if (len == 0)
        strcpy(gszUpdaterDir, "/");
    return true;
}

// Must come before Steps, so that the board's tables are selected by the time WriteFlash reads the
// partitions.
void ChooseBoard()
{
    gIsJunior = KIVOModelIsJunior() ? 1 : 0;
    UPDTSelectBoardTables(gIsJunior);
    if (gIsJunior)
        KIVO_LOG(LOG_ERR, "This is junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    else
        KIVO_LOG(LOG_ERR, "This is not junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
}

// One upgrade from start to exit code. Run opens the start folder, Steps works until the first
// failure, and WayOut then gives back what was taken, whether Steps succeeded or not. The options
// are held by reference and must outlive the object.
class UpgradeRun {
public:
    UpgradeRun(const Options &opt, const char *argv0) : opt_(opt), argv0_(argv0) {}
    int Run();

private:
    int Steps();
    int EnterPackage();
    int WriteFlash();
    int FailedWrite(int code);
    void WayOut();
    void SetStage(char stage, int value)
    {
        // Remembered so that Run can report a failure under the stage it happened in: exit code 20
        // while writing ends as progress 'P' with -20.
        stage_ = stage;
        UPDTSetProgress(stage, value);
    }

    const Options &opt_;
    const char *argv0_;
    int code_ = 0;
    char stage_ = 'A';
    // Keeps the folder the program was started in reachable after EnterPackage has changed it.
    kivo::UniqueFd startDir_;
    char savedMtu_[16] = {};
    bool mtuChanged_ = false;
    // Owns the partition records. FailedWrite also reads a null here as nothing to roll back.
    kivo::CPtr<FIS_IMAGE_DESC> records_;
    int count_ = 0;
    UPDT_PATCH_VERSION version_{};
};

int UpgradeRun::Run()
{
    const bool hasMtd = !KIVOModelHasNoMTD();
    if (hasMtd)
        ChooseBoard();
    startDir_.reset(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Without the start folder there is no way back, so no step is tried, and WayOut has nothing
    // to undo.
    if (!startDir_) {
        code_ = 1;
        KIVO_LOG(LOG_ERR, "fail to open current directory. errno=%d, %s", errno, strerror(errno));
    } else {
        code_ = Steps();
        WayOut();
    }
    if (code_ != 0) {
        char msg[128];
        snprintf(msg, sizeof msg, "Failed to accomplish the update! (errno = %d)", code_);
        KIVO_LOG(LOG_ERR, "%s", msg);
        UPDTAppendUpdateLog(msg);
    }
    UPDTSetProgress(stage_, -code_);
    return code_;
}

// Into the package folder, named absolutely from then on: 0 or the exit code.
int UpgradeRun::EnterPackage()
{
    const bool named = SetUpdaterDir(argv0_);
    // SetUpdaterDir fails on length alone and sets no errno, so the reason is supplied for the two
    // messages below.
    if (!named)
        errno = ENAMETOOLONG;
    if (!named || chdir(gszUpdaterDir) != 0) {
        // Kept first, because the logging call may change errno before it is printed.
        const int err = errno;
        KIVO_LOG(LOG_ERR, "fail to chdir, errno = %d, %s", err, strerror(err));
        // The folder comes from the program's own path: say which it was.
        fprintf(stderr, "updater: cannot change into the package folder %s%s: %s\n",
                named ? "" : "of ", named ? gszUpdaterDir : argv0_, strerror(err));
        return 3;
    }
    // Started as "./updater", the folder is just "." until this makes it a full path that stays
    // valid wherever the process stands.
    if (!getcwd(gszUpdaterDir, sizeof gszUpdaterDir)) {
        KIVO_LOG(LOG_ERR, "fail to chdir, errno = %d, %s", errno, strerror(errno));
        return 3;
    }
    return 0;
}

// The partition directory read and checked, the old partitions saved and the
// new images written, rolled back when the write fails: 0 or the exit code.
int UpgradeRun::WriteFlash()
{
    FIS_IMAGE_DESC *records = nullptr;
    const int read = UPDTReadPartitionInfo(gszDevMtdPartition, &records, &count_);
    // Taken over before the result is tested, so each return below leaves the records to their
    // owner.
    records_.reset(records);
    if (read == -2) {
        KIVO_LOG(LOG_ERR, "malloc fail, errno = %d, %s", errno, strerror(errno));
        return 16;
    }
    if (read != 0) {
        KIVO_LOG(LOG_ERR, "fail to get partition info");
        return 18;
    }
    KIVO_LOG(LOG_ERR, "number of partitions = [%d]", count_);
    for (int i = 0; i < count_; ++i) {
        const FIS_IMAGE_DESC &e = records_.get()[i];
        KIVO_LOG(LOG_ERR, "[%.16s]  0x%08lX  0x%08lX  0x%08lX\n", e.name,
                 static_cast<unsigned long>(e.flash_base), static_cast<unsigned long>(e.size),
                 static_cast<unsigned long>(e.data_length));
    }
    // A directory the flash cannot hold would steer every erase and write.
    if (UPDTCheckPartitionInfo(records_.get(), count_) != 0) {
        KIVO_LOG(LOG_ERR, "fail to get partition info");
        return 18;
    }
    SetStage('P', 10);

    if (UPDTInitPatchInfo(records_.get(), count_) < 0) {
        KIVO_LOG(LOG_ERR, "fail to initialize patch info ");
        return 19;
    }
    SetStage('P', 20);

    // A group update saves no copies, which is why FailedWrite does not roll back for it.
    // UPDTDoPatch has not run yet, so a failure here returns without a rollback.
    if (!gIsGroupUpdate && UPDTBackupOldPartition(records_.get(), count_) < 0) {
        KIVO_LOG(LOG_ERR, "fail to backup old patch info ");
        return 15;  // the saved copies stay for inspection
    }
    SetStage('P', 60);

    // From here on the flash may hold new data, so failures go through FailedWrite.
    if (UPDTDoPatch(records_.get(), count_) < 0) {
        KIVO_LOG(LOG_ERR, "fail to patch new binaries!!");
        return FailedWrite(20);
    }
    return 0;
}

int UpgradeRun::Steps()
{
    // With -g or -r the analysis is left out and version_ stays zeroed when it is passed to
    // UPDTMoveUpgradeFiles.
    const bool analyse = !gIsGroupUpdate && !opt_.noAnalysis;
    if (const int code = EnterPackage(); code != 0)
        return code;
    SetStage('A', 10);

    if (analyse) {
        if (int code = AnalyzePatch(gIsNetInstall, &version_); code != 0) {
            KIVO_LOG(LOG_ERR, "fail to analyze, error = %d, %s", code, strerror(errno));
            return code;
        }
        SetStage('A', 100);
    }

    // A volume the hand-over cannot reach would only show after the flash
    // was written and rolled back again.
    if (UPDTCheckUpgradeVolume(gszUpdaterDir, gszVolume) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to move/extract hda1 and packages!!");
        return 26;
    }

    // WayOut restores the MTU on this flag, as savedMtu_ holds a value just when the result is 1.
    mtuChanged_ = UPDTSetDefaultMTU(savedMtu_, sizeof savedMtu_) == 1;
    if (UPDTAllocMtdBuffer() < 0)
        return 23;
    SetStage('P', 0);

    if (KIVORedBootUpdCheckAndApply() != 0) {
        KIVO_LOG(LOG_ERR, "fail to check if the uboot update is needed");
        return 19;
    }

    if (!KIVOModelHasNoMTD()) {
        if (const int code = WriteFlash(); code != 0)
            return code;
    }
    SetStage('P', 100);
    SetStage('C', 0);

    // The flash is already written at this point, so a failure has to bring the old partitions
    // back as well.
    if (UPDTMoveUpgradeFiles(gszUpdaterDir, gszVolume, &version_) < 0) {
        KIVO_LOG(LOG_ERR, "Fail to move/extract hda1 and packages!!");
        return FailedWrite(26);
    }
    if (analyse)
        UPDTBackupMigrationImage();
    // "all" matches the rows of every start-up point and 0 leaves out the migration table. The
    // result is not looked at: a failed step does not fail the upgrade.
    if (!gIsNetInstall)
        UPDTConfigUpgrade(SZF_KIVO_VERSION, "all", 0);

    SetStage('C', 100);
    SetStage('R', 0);
    KIVO_LOG(LOG_ERR, "Congratulation!! The update has been completed!!");
    UPDTAppendUpdateLog("Congratulation!! The update has been completed!!");
    // Comes last, once no later step can need the saved copies for a rollback.
    UPDTRemoveBackup();
    return 0;
}

// Returns the code it was given whatever the rollback does, so the exit code names the first
// failure. The copies are removed unless the rollback itself failed.
int UpgradeRun::FailedWrite(int code)
{
    if (!gIsGroupUpdate && records_) {
        if (UPDTRollBack(records_.get(), count_) < 0) {
            // The saved copies are the only good image of the flash now.
            KIVO_LOG(LOG_ERR, "UPDTRollBack() fail");
            KIVO_LOG(LOG_ERR, "the old partitions are kept in %s/" SZ_UPDT_BACKUP_DIR,
                     gszUpdaterDir);
            return code;
        }
    }
    UPDTRemoveBackup();
    return code;
}

// Runs after every outcome of Steps, even one that ended before the buffer was allocated. A failed
// free sets 23 and a failed return to the start folder sets 2, each replacing the code so far.
void UpgradeRun::WayOut()
{
    if (UPDTFreeMtdBuffer() < 0)
        code_ = 23;
    if (mtuChanged_)
        UPDTRestoreMTU(savedMtu_);
    records_.reset();
    if (fchdir(startDir_.get()) != 0)
        code_ = 2;
    // Closed after fchdir, which needs the descriptor open.
    startDir_.reset();
}

}  // namespace

extern "C" int UPDTMain(int argc, char **argv)
{
    KIVO_LOG(LOG_ERR, "Start of the updater...");
    UPDTSetProgress('A', 0);
    UPDTTruncateUpdateLog();
    UPDTAppendUpdateLog("Start of the update...");
    // Set before the options are read, so that -v, -r or -d can replace it.
    snprintf(gszVolume, sizeof gszVolume, "%s", "/volume1");

    Options opt;
    switch (ParseOptions(argc, argv, opt)) {
    case 0:
        return 0;
    case -1:
        return kExitBadOption;
    default:
        break;
    }

    gIsNetInstall = access(SZD_INITRD, F_OK) != 0 ? 1 : 0;
    // Tested before -c: with both given, the version check alone runs.
    if (opt.checkRoad) {
        if (!gIsNetInstall)
            CommandLineError("-d works only in the network installer (here " SZD_INITRD " exists)");
        return CheckVersionOnDisk(gszVolume, gIsNetInstall);
    }
    if (opt.configRoad) {
        UPDT_CONFIG_EVENT event;
        unsigned int prevBuild;
        char why[512];
        if (UPDTConfigUpgradeArgs(opt.versionFile, opt.event, &event, &prevBuild, why, sizeof why) != 0) {
            // An empty path means -p was not given, so the message names the option instead of the
            // general reason in why.
            if (opt.versionFile[0] == '\0')
                CommandLineError("-c needs -p with the version file of the build the device came from");
            else
                CommandLineError("%s", why);
            return kExitBadOption;
        }
        // The 1 adds the migration table, which the upgrade run leaves out.
        return UPDTRunConfigTables(prevBuild, event, 1);
    }
    // An empty argument list gives an empty path, and SetUpdaterDir then uses the folder on the
    // volume.
    return UpgradeRun(opt, argc > 0 ? argv[0] : "").Run();
}
