/*
 * Returns the status that CurlStatusFromFile finds in the file at HeaderPath().
 */
#include "internal.h"
#include "kivo_notify.h"

extern "C" int get_curl_status(void)
{
    return kivo::notify::CurlStatusFromFile(kivo::notify::HeaderPath().c_str());
}
