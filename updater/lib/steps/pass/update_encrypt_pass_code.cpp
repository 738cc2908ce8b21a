// A stored pass code (Base64 of scrambled bytes) in the current form.
#include <cstring>

#include "internal.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"
#include "steps/common/step_log.h"
#include "steps/pass/pass_steps.h"

using kivo::updt::pass::kMaxPassCode;
using kivo::updt::pass::Secret;

// Decodes, unscrambles, encrypts and encodes again. *pszOut is set only on success, so a caller
// that starts with a null pointer can test it afterwards. The Secret buffers clear the
// intermediate bytes on every return path.
extern "C" int UpdateEncryptPassCode(const char* szPass, int cbPass, char** pszOut)
{
    if (!szPass || !pszOut || cbPass < 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    // One byte more than the text keeps the buffer non-empty even when cbPass is 0.
    Secret decoded(static_cast<size_t>(cbPass) + 1);
    int cb = 0;
    if (!kivo::updt::pass::DecodeAll(std::string_view(szPass, static_cast<size_t>(cbPass)), decoded, cb)) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to decode the old pass code");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // This must come before the unscrambling, whose output buffer has a fixed size. The limit of
    // 768 bytes corresponds to 1024 Base64 characters.
    if (cb > kMaxPassCode) {
        KIVO_LOG_FILE_AND_FN_AT(LOG_ERR, SZ_UPDT_STEP_SOURCE, __func__, __LINE__, "lenDecodePass is not enough!!");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // Every decoded byte is unscrambled: a NUL among scrambled bytes is data.
    Secret plain(kMaxPassCode + 1);
    int cbPlain = static_cast<int>(plain.size());
    if (KIVOBufCrypt(decoded.data(), cb, plain.data(), &cbPlain) != 0 ||
        std::memchr(plain.data(), '\0', static_cast<size_t>(cb))) {
        // A text with a NUL would be stored cut short.
        UPDT_STEP_LOG(LOG_ERR, "Failed to decrypt the old pass code");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    Secret scrambled(kMaxPassCode + 1);
    int cbScrambled = static_cast<int>(scrambled.size());
    // The length cb is passed on rather than measured again, and the encoder below gets the count
    // reported here, so NULs among the encrypted bytes survive.
    if (KIVOBufEncrypt(plain.data(), cb, scrambled.data(), &cbScrambled) != 0) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to encrypt the new pass code");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    char* szNew = SzBase64EncodeOneLine(scrambled.data(), cbScrambled);
    if (!szNew) {
        UPDT_STEP_LOG(LOG_ERR, "Failed to encode the new pass code");
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    *pszOut = szNew;
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
