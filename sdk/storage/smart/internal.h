#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo_smart.h"

namespace kivo::storage {

// ATA registers of one interface command: command, sector number, feature,
// sector count; whether it moves a 512-byte page to the host.
struct AtaRegs {
    unsigned char command = 0xB0;
    unsigned char sectorNumber = 0;
    unsigned char feature = 0;
    unsigned char sectorCount = 0;
    bool dataIn = false;
};

// The registers of codes 0 to 8 (code 5 with count 0: the caller fills it).
// false for any other code.
bool AtaRegsFor(int command, AtaRegs* out);

// Sum of the bytes of a 512-byte page, modulo 256.
unsigned char PageSum(const unsigned char* page);

// A 16-bit field as the disk sends it (little-endian), in host order.
uint16_t FromLe16(const unsigned char* p);

// An identify text field: the two bytes of each word exchanged, cut at the
// first zero byte, white space trimmed at both ends.
std::string IdentifyText(const unsigned char* field, size_t len);

}  // namespace kivo::storage

namespace kivo::storage {

// The temperature of the first entry with that id, or -1 when none has it.
int AttributeTemperature(const SMART_VALUES* pValues, int id);

}  // namespace kivo::storage
