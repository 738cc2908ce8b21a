// Nettle, loaded when the first hash needs it (kivo_cxx/lazy_lib.h): the
// updater's start-up roads hash nothing. KIVO_NETTLE(fn) is Nettle's fn, typed
// as its headers declare it, or NULL when Nettle cannot be loaded.
// C++ only; not part of the C interface.
//
//   static const auto init = KIVO_NETTLE(md5_init);
#pragma once

#include "kivo_cxx/lazy_lib.h"

#define KIVO_NETTLE(fn) KIVO_LAZY("libnettle.so.8", fn)
