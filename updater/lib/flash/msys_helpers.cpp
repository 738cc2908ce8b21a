// What the operations of the fixed-block flash share.
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace updt::flash {

std::string MSysDevice(int row)
{
    return "/dev/mtd" + std::to_string(row);
}

uint32_t MSysUnits(uint64_t cb)
{
    return static_cast<uint32_t>((cb + UPDT_MSYS_UNIT_SIZE - 1) / UPDT_MSYS_UNIT_SIZE);
}

std::string MSysCommand(const std::string& source, int row)
{
    return "/bin/dd if=\"" + source + "\" of=\"" + MSysDevice(row) + "\" bs=16384";
}

bool MSysWriteRow(const std::string& source, int row)
{
    const std::string in = "if=" + source;
    const std::string out = "of=" + MSysDevice(row);
    return RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=16384");
}

bool MSysSourceFits(const std::string& source, uint64_t cbPartition, bool bExact,
                    const kivo::LogSite& site)
{
    // dd writes the whole file: more than the partition would run into the
    // next one, and a link would put whatever it names on the flash.
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "[%s] is missing or no regular file",
                       source.c_str());
        KVLIBCErrSet(ERR_NO_SUCH_FILE, site.file, site.line);
        return false;
    }
    const auto cb = static_cast<uint64_t>(st.st_size);
    if (cb > cbPartition || (bExact && cb != cbPartition)) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line,
                       "[%s] holds %llu bytes for a partition of %llu", source.c_str(),
                       static_cast<unsigned long long>(cb),
                       static_cast<unsigned long long>(cbPartition));
        KVLIBCErrSet(ERR_NO_SPACE, site.file, site.line);
        return false;
    }
    return true;
}

}  // namespace updt::flash
