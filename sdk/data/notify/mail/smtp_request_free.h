// How a mail request is freed: the address lists and every string
// KIVOMailFillSmtpStruct put into it, the password wiped first. The send
// frees a request this way where the device's mail library cannot be had,
// and the simulated device's stand-in of that library does the same, so the
// two never part on what a request holds. C++ only; not part of the C
// interface.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kivo_notify.h"

namespace kivo::notify {

inline void FreeSmtpRequest(KIVOSMTP& req)
{
    for (PKIVOSMTPADDR list : {req.pTo, req.pFrom})
        while (list) {
            PKIVOSMTPADDR next = list->pNext;
            std::free(list->szName);
            std::free(list->szAddress);
            std::free(list);
            list = next;
        }
    if (req.szPass)
        explicit_bzero(req.szPass, std::strlen(req.szPass));
    for (char* p : {req.szServer, req.szUser, req.szPass, req.szSubject, req.szBody, req.szExtraHeaders})
        std::free(p);
    std::memset(&req, 0, sizeof req);
}

}  // namespace kivo::notify
