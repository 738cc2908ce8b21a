// Helpers shared by the package and device checks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "checks.h"

namespace updt::checks {

// What a value longer than its field gives: a number cut short reads as
// another number, so only a text (the model identifier, compared by its
// first characters) is cut.
enum class Longer { Cut, Refuse };

// Value of szKey in szFile, at most width characters; nullopt when the key is
// missing, empty, longer than width and refused, or the file unreadable.
std::optional<std::string> ReadKey(const char *szFile, const char *szKey, std::size_t width,
                                   Longer longer = Longer::Refuse);

// Leading decimal number of a version field, as the device's tools read it
// (an optional sign, then digits; anything else stops it).
int DecimalOf(const std::string &text);

// A size field: digits only and above zero; nullopt for anything else.
std::optional<long long> PositiveSizeOf(const std::string &text);

// major x 100 + (minor mod 100)
inline int FirmwareNumber(int major, int minor) { return major * 100 + minor % 100; }

// Fills what both version records hold from the texts of "unique",
// "majorversion", "minorversion", "buildphase" and "buildnumber".
template <typename Record>
void FillVersion(Record &rec, const std::string &unique, const std::string (&text)[4])
{
    unique.copy(rec.szUnique, sizeof rec.szUnique - 1);
    rec.major = DecimalOf(text[0]);
    rec.minor = DecimalOf(text[1]);
    rec.buildphase = DecimalOf(text[2]);
    rec.buildnumber = DecimalOf(text[3]);
    rec.firmware = FirmwareNumber(rec.major, rec.minor);
}

// A build number of 0 or a version below 1.00 marks a broken version file.
template <typename Record>
bool IsBadVersion(const Record &rec)
{
    return rec.buildnumber == 0 || rec.firmware <= 99;
}

// Mounts the system disk at "/tmpRoot" and compares its system with the
// package (pVer, or else the "VERSION" of szDir): 0 when the package is not
// older or the disk holds no readable system, else the exit code.
int CompareWithSystemDisk(const char *szDir, const UPDT_PATCH_VERSION *pVer);

}  // namespace updt::checks
