/*
 * Writes a send error to the event log and the error log, with null as "".
 */
#include "../internal.h"
#include "kivo_log.h"
#include "kivo_notify.h"

extern "C" void KIVOMailSmtpErrorCallBack(const char *szMessage)
{
    const char* text = szMessage ? szMessage : "";
    KIVOLogSet1(1, 3, KIVO_EVENT_MAIL_FAILED, text, "", "", "");
    NOTIFY_LOG_P(LOG_ERR, "Failed to send email. (%s)", text);
}
