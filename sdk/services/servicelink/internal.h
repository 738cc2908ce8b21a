#pragma once

#include "kivo_service_link.h"

// Made by the share folders module of this layer. Referenced weakly until
// that module is built, so the link operations fail cleanly meanwhile; drop
// "weak" when it is.
extern "C" int KIVOShareCheckFolderState(const char *szPath) __attribute__((weak));

namespace kivo::servicelink {

struct ServiceRow {
    int id;
    const char *name;
    const char *link;
    const char *enableKey;
    int shareKind;
    int flag;
    int volumeSources;
    const char *supportKeys[3];  // NULL entries end the list; none: always supported
};

// The built-in row of the id, or NULL.
const ServiceRow *Row(int id);

}  // namespace kivo::servicelink
