// How steps rewrite a configuration file line by line: core's line rewrite
// (kivo_cxx/file_rewrite.h), under the names the steps use. C++ only.
#pragma once

#include "kivo_cxx/file_rewrite.h"

namespace kivo::updt {

using kivo::FileOwnership;
using kivo::kKeepId;
using kivo::LineRewrite;
using kivo::RewriteFileLines;

}  // namespace kivo::updt
