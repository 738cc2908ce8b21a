#pragma once
// Shared by the string operations.
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace kivo::core::string {

// KVLIBCStrGet and KVLIBCStrSet: repeats KVLIBCStrVFormat into buf (of
// *pcbAlloc bytes, or a new first buffer when buf is NULL) until the text
// fits; NULL on failure, the buffer then freed.
char* FormatLoop(char* buf, size_t* pcbAlloc, int* pcbOut, const char* format, va_list args);

// Splits a copy of szIn at the delimiters, pushing fields; skipEmpty drops
// empty fields. The number pushed, or -1.
int Split(const char* szIn, const char* szDelim, PKVLIBSZLIST* ppList, bool skipEmpty);

}  // namespace kivo::core::string
