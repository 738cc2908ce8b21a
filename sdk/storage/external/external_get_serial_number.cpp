/*
 * Reads the first line of a serial number file into the caller's buffer. Selector 0 picks the
 * factory file and any other value the custom one. The buffer is cleared before the open, so it
 * holds an empty string on failure; an empty file gives the same string but counts as success.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_external.h"

namespace kivo::storage {

int SerialNumberRead(int selector, char* szSerial, int cbSize)
{
    if (!szSerial) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "szSerial can't be null");
        return -1;
    }
    if (cbSize <= 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__,
                      "cbSize(%d) must be large than 0", cbSize);
        return -1;
    }
    std::memset(szSerial, 0, static_cast<size_t>(cbSize));
    UniqueFd fd(::open(selector == 0 ? SZF_KIVO_SERIAL : SZF_KIVO_CUSTOM_SERIAL, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return -1;
    ssize_t n;
    do {
        // Holding back one byte keeps the terminator at index n inside the buffer; a longer serial
        // is cut without an error.
        n = ::read(fd.get(), szSerial, static_cast<size_t>(cbSize) - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        szSerial[0] = '\0';
        return -1;
    }
    szSerial[n] = '\0';
    if (char* nl = std::strchr(szSerial, '\n'))
        *nl = '\0';
    return 0;
}

}  // namespace kivo::storage
