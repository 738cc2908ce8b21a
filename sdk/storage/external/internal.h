#pragma once

#include <cstdint>
#include <string_view>

namespace kivo::storage {

struct PortMasks {
    uint64_t usb = 0, esata = 0, internal = 0, cache = 0;
};

// The port masks of the model, read once and kept; read again while the USB
// mask is 0. false when "usbportcfg" cannot be read.
bool PortMasksGet(PortMasks* out);
// Forgets the kept masks, so that the next call reads them again.
void PortMasksReset();

// True when name occurs in the blank-separated list as a whole word.
bool NameInList(std::string_view list, std::string_view name);

}  // namespace kivo::storage

#include "kivo_external.h"
#include <string>
#include <vector>

namespace kivo::storage {

// The /sys/block names of the disks of that port kind, in glob order;
// *pFound tells whether the pattern matched any path. 0 (also for no
// match) or -1 after logging.
int PortEnumNames(DISK_PORT_TYPE type, std::vector<std::string>* names, bool* pFound);

}  // namespace kivo::storage

namespace kivo::storage {

// Reads the factory (0) or custom (1) serial number.
int SerialNumberRead(int selector, char* szSerial, int cbSize);

}  // namespace kivo::storage
