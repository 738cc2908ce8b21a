/*
 * Passes a signal on to corvd, provided USB or SD copy is supported, the signal is one of the two
 * fit signals and the pid file yields a pid; otherwise -1.
 */
#include "kivo_corvd.h"
#include "kivo_usb_copy.h"
#include "kvlib_exec.h"
#include "kvlib_settings.h"

extern "C" int USBCopyINotify(int sig)
{
    if (!KVLIBCConfIsSupport("usbcopy") && !KVLIBCConfIsSupport("sdcopy"))
        return -1;
    if (sig != USBCOPY_SIG_FIT && sig != USBCOPY_SIG_NO_FIT)
        return -1;
    if (KVLIBCReadPidFile(SZF_CORVD_PID) <= 0)
        return -1;
    return KIVOCorvdSignal(sig);
}
