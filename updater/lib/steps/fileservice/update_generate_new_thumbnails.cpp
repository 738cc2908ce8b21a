// Queues the photo share for new thumbnails and video previews.
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_cxx/file_rewrite.h"
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/fileservice/internal.h"

extern "C" int UpdateGenerateNewThumbnails(void)
{
    char szTarget[1024];
    // readlink adds no terminator, so one byte is held back; n is at most 1023 and the write at
    // szTarget[n] stays inside the buffer.
    const ssize_t n = readlink(kivo::updt::fileservice::kPhotoLink, szTarget, sizeof szTarget - 1);
    if (n < 0) {
        if (errno == ENOENT) {
            UPDT_STEP_LOG(LOG_ERR, "Not found /var/services/photo, skip Generate New Thumbnails");
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
        }
        UPDT_STEP_LOG(LOG_ERR, "Fail to readlink, err=%m");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    szTarget[n] = '\0';
    // A link to /volume1/photo gives the entry "R:/volume1/photo" and a newline.
    const std::string entry = std::string("R:") + szTarget + "\n";
    for (const char* szQueue : {"/var/spool/thumb_create.queue", "/var/spool/flv_create.queue"}) {
        // A queue that cannot be written is passed over.
        struct stat st;
        // An existing queue hands its stat data to Begin, as the line rewrite does for its file; a
        // new queue has none, hence the null.
        const bool existed = stat(szQueue, &st) == 0;
        kivo::FileRewrite out;
        if (out.Begin(szQueue, existed ? &st : nullptr) != 0)
            continue;
        UPDT_STEP_LOG(LOG_ERR, "Ready write [%s]", szQueue);
        // Commit runs only after a complete write; without it the rewrite is dropped and the queue
        // stays as it was. Neither outcome changes the step's result.
        if (out.Write(entry))
            out.Commit();
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
