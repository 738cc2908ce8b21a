#include "kivo_cxx/icu.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace {

// The device's converter names and the standard ICU converter that stands in
// for each: the device ships its own tables under these names, this system
// opens ICU's table of the same code page.
struct Convertor {
    const char *name;
    const char *icu;
};

constexpr Convertor kTable[KVLIBUNICODE_NUM_CONVERTORS] = {
    {"UTF-8", "UTF-8"},
    {"UTF-16", "UTF-16"},
    {"kivo_win_english", "ibm-437_P100-1995"},        // DOS US
    {"kivo_win_greek", "ibm-737_P100-1997"},          // DOS Greek
    {"kivo_win_westeuro", "ibm-850_P100-1995"},       // DOS Latin 1
    {"kivo_win_latin2", "ibm-852_P100-1995"},         // DOS Latin 2
    {"kivo_win_turkish", "ibm-857_P100-1995"},        // DOS Turkish
    {"kivo_win_icelandic", "ibm-861_P100-1995"},      // DOS Icelandic
    {"kivo_win_cyrillic", "ibm-866_P100-1995"},       // DOS Cyrillic
    {"kivo_win_japanese", "ibm-943_P15A-2003"},       // Shift_JIS (Windows 932)
    {"kivo_win_chinsimp", "windows-936-2000"},        // GBK
    {"kivo_win_korean", "windows-949-2000"},          // Unified Hangul
    {"kivo_win_chintrad", "windows-950-2000"},        // Big5
    {"kivo_win_easteuro_1250", "ibm-5346_P100-1998"}, // windows-1250
    {"kivo_win_cyrillic_1251", "ibm-5347_P100-1998"}, // windows-1251
    {"kivo_win_westeuro_1252", "ibm-5348_P100-1997"}, // windows-1252
    {"kivo_win_greek_1253", "ibm-5349_P100-1998"},    // windows-1253
    {"kivo_win_turkish_1254", "ibm-5350_P100-1998"},  // windows-1254
    {"kivo_win_arabic_1256", "ibm-9448_X100-2005"},   // windows-1256
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},          // Mac Roman with the euro
    {"kivo_mac_greek", "macos-6_2-10.4"},
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},
    {"kivo_mac_turkish", "macos-35-10.2"},
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},
    {"kivo_mac_cyrillic", "macos-7_3-10.2"},
    {"kivo_mac_japanese", "ibm-943_P15A-2003"},       // ICU has no Mac Japanese: Shift_JIS
    {"kivo_mac_chinsimp", "ibm-1383_P110-1999"},      // EUC-CN, the base of Mac Chinese
    {"kivo_mac_korean", "ibm-970_P110_P110-2006_U2"}, // EUC-KR, the base of Mac Korean
    {"kivo_mac_chintrad", "windows-950-2000"},        // Big5
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},
    {"kivo_mac_cyrillic", "macos-7_3-10.2"},
    {"kivo_mac_eng_euro", "macos-0_2-10.2"},
    {"kivo_mac_greek", "macos-6_2-10.4"},
    {"kivo_mac_turkish", "macos-35-10.2"},
    {"kivo_mac_arabic", "ibm-9448_X100-2005"},        // ICU has no Mac Arabic: windows-1256
};

}  // namespace

extern "C" UConverter *KVLIBCUnicodeOpenConvertor(unsigned int index)
{
    static UConverter *cache[KVLIBUNICODE_NUM_CONVERTORS];
    if (index >= KVLIBUNICODE_NUM_CONVERTORS) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    if (cache[index])
        return cache[index];
    static const auto open = KIVO_ICU(ucnv_open);
    UErrorCode err = U_ZERO_ERROR;
    UConverter *c = open ? open(kTable[index].icu, &err) : nullptr;
    if (U_FAILURE(err) || !c) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return nullptr;  // not cached: the next call tries again
    }
    cache[index] = c;
    return c;
}
