// What the device-setting steps share. C++ only.
#pragma once

namespace kivo::updt::device {

// One code-page key of the device settings from a Windows code-page number
// to the language code the new firmware uses; a code written already stays.
void UpgradeCodePageByKey(const char* szKey);

}  // namespace kivo::updt::device
