// What the stored-password steps share. C++ only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::updt::pass {

// The most bytes a stored pass code decodes into.
inline constexpr int kMaxPassCode = 768;

// Bytes that held a password, cleared before they are freed.
class Secret {
public:
    explicit Secret(size_t cb) : bytes_(cb, '\0') {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();
    char* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<char> bytes_;
};

// True for text: no byte below a blank, no DEL, at least one byte.
bool IsText(std::string_view bytes);

// True when the value is Base64 that decodes completely into bytes that
// unscramble to text: the stored form a walk before this one wrote. An old
// raw value is text of its own only by accident.
bool IsStoredForm(std::string_view value);

// True when every character of the text decodes as Base64.
bool IsBase64(std::string_view text);

// Decodes Base64 (every character of it) into *out, cb bytes at most.
// false when the text does not decode completely.
bool DecodeAll(std::string_view text, Secret& out, int& cb);

// The raw scrambled bytes back into text and on into the current form. A
// false return names the stage that failed in *szStage ("decrypt",
// "encrypt"); the error state is set.
bool RawToCurrent(std::string_view raw, std::string& current, const char** szStage);

// The Base64 stored value in *szOut re-encrypted through
// KVLIBCryptSzEncrypt (cbOut bytes). false when it does not decode, does not
// unscramble to text without a NUL, or the new form fails.
bool ReEncryptBase64(std::string_view stored, char* szOut, int cbOut);

}  // namespace kivo::updt::pass

#include <functional>

namespace kivo::updt::pass {

// Converts szKey from the old scrambled form to the current form in every
// section `wanted` accepts, in one rewrite of the file that keeps every other
// line as it stands. A value that is empty or in the current form already
// stays. szSecLabel names the sections in the log lines of a failed write.
// 0 (also for a missing or unreadable file), -1 when any value failed (the
// others are still converted) or the file could not be written.
int ConvertSectionKey(const char* szFile, const std::function<bool(std::string_view)>& wanted,
                      const char* szSecLabel, const char* szKey);

}  // namespace kivo::updt::pass

namespace kivo::updt::pass {

// szStored (Base64 of scrambled bytes) in the current form into `current`,
// logging a failure as the re-encrypting steps do. 1 changed, 0 the same
// text (nothing to write), -1 failed.
int ReEncryptStored(const char* szStored, Secret& current);

}  // namespace kivo::updt::pass

namespace kivo::updt::pass {

inline constexpr const char* kRsyncSecrets = "/etc/rsyncd.secrets";
// How the rsync secrets file is written: readable by the rsync daemon's group only.
inline constexpr unsigned kSecretsMode = 0640;
inline constexpr unsigned kSecretsGroup = 25;

}  // namespace kivo::updt::pass

#include <functional>

#include "kivo_backup.h"
#include "kivo_cxx/raii.h"
#include "steps/common/step_log.h"

namespace kivo::updt::pass {

// The stored pass code in *pszField in the current form. An empty one, or a
// re-encryption that gives the same text, writes nothing; else write() runs
// with *pszField pointing at the new text, which is taken back afterwards.
// 0, or -1 (the store keeps its text).
int ReEncryptSetField(char** pszField, const std::function<int()>& write);

// The pass code field of every backup set of one kind, each set on its own;
// a set whose write fails logs "<szSetOne>() failed!!". 0, or -1 when the
// sets could not be read or any set failed.
template <typename Set>
int ReEncryptBackupSets(int kind, char* Set::*field, int (*setOne)(const char*, const Set*), const char* szSetOne)
{
    void** sets = nullptr;
    const int count = KIVOBackupConfGetAll(&sets, kind);
    if (count < 0) {
        UPDT_STEP_LOG(LOG_ERR, "KIVOBackupConfGetAll() failed!!\n");
        return -1;
    }
    const kivo::ScopeExit freeSets([&] { KIVOBackupConfFreeAll(sets, count, kind); });
    int err = 0;
    for (int i = 0; i < count; ++i) {
        Set* set = static_cast<Set*>(sets[i]);
        const int r = ReEncryptSetField(&(set->*field), [&] {
            if (setOne(set->szSection, set) == 0)
                return 0;
            UPDT_STEP_LOG(LOG_ERR, "%s() failed!!\n", szSetOne);
            return -1;
        });
        if (r != 0)
            err = -1;
    }
    return err;
}

}  // namespace kivo::updt::pass
