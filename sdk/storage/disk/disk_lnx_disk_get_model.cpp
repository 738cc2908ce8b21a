/*
 * Copies a disk's model text from sysfs into the caller's buffer. The device node must open first,
 * although nothing is read from it. A failed open leaves the buffer as it was, while a failed read
 * of the model leaves it empty.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" int KIVODiskLnxDiskGetModel(const char *szDevPath, char *szModel, int cbModel)
{
    if (!szDevPath || !szModel || cbModel <= 0) {
        KIVO_LOG(LOG_ERR, "Bad parameters.");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    {
        // The open is only a test; the descriptor closes at the end of this block.
        kivo::UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            // errno is saved at once, because the calls that follow may change it.
            const int e = errno;
            KIVO_LOG(LOG_ERR, "Failed to open %s. %d (%s)", szDevPath, e, std::strerror(e));
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    std::memset(szModel, 0, static_cast<size_t>(cbModel));
    const std::string file = "/sys/block/" + std::string(BaseName(szDevPath)) + "/device/model";
    std::string line;
    int err = 0;
    // One byte of the buffer is kept for the terminator.
    if (!ReadFirstLine(file.c_str(), static_cast<size_t>(cbModel) - 1, line, &err)) {
        if (err != 0) {
            KIVO_LOG(LOG_ERR, "Failed to open %s", file.c_str());
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        } else {
            KIVO_LOG(LOG_ERR, "Failed get disk model");
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        }
        return -1;
    }
    CopyCut(szModel, static_cast<size_t>(cbModel), line);
    return 0;
}
