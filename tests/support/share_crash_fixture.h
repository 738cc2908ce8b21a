// What the crash sweeps of the share changes start from: the share "data"
// on /volume1 holding files in folders, a link out of it, a relative link
// and a pipe, beside the share "public"; and the sweep that kills a change
// before each of its name changes and then asks for it again.
#pragma once

#include <functional>
#include <string>

#include "crash_points.h"
#include "share_set_fixture.h"

namespace kivo::test {

// The entries of the share, laid into dir.
void LayShareEntries(const std::string& dir);
// What of them is missing at dir; empty when they are all there.
std::string MissingShareEntries(const std::string& dir);

bool IsDir(const std::string& path);
// Share set of oldName to the record of f, 0 or 1.
int SetShare(const char* oldName, const Fields& f);
// Share delete of "data", with its folder when clean is 1; 0 or 1.
int DeleteShare(int clean);

// For every crash point of op: prepare(), op killed there (its volumes'
// power cut there too when power is given), intact(run) on what it left,
// then op again in full and done(second run). The last k is the run that
// was not killed: done(it). Fewer than atLeast points fail the test. Prints
// how many points, how long.
void SweepAndRetry(const std::function<void()>& prepare, const std::function<int()>& op,
                   const std::function<void(const CrashRun&)>& intact,
                   const std::function<void(const CrashRun&)>& done, const PowerCut* power = nullptr,
                   int atLeast = 4);

class ShareCrashTest : public ShareSetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // What each run of the sweeps works with, on volumes the test has set:
    // held to the power-cut ledger, no plug-in, an ACL tool that does
    // nothing, and Reset().
    void PrepareRuns();
    // Before each run: the two shares, their folders, nothing else.
    void Reset();
    // The folder smb.conf gives the share, "" when it has no section.
    static std::string ConfPath(const std::string& name);
    // The cache and smb.conf know the share by the same folder, or neither
    // knows it; that folder is its path. "" when there is no such share.
    static std::string AgreedPath(const std::string& name);
    static unsigned Status(const std::string& name);
    static bool Mounted(const std::string& folder);
    static bool StagingEmpty(const std::string& volume);
    // No folder of "data" put aside in /volume1/@tmp, waited for: the
    // detached removal of a delete ends in its own time.
    static bool AsideGone();
    void ExpectOthersKept();

    // The checks of the sweeps of a delete with its data, an encryption and a
    // decryption of "data" share, on the host and in the VM. A delete
    // stopped anywhere leaves the share listed with its data (in its folder
    // or put aside), or gone with its folder.
    void ExpectDeleteWhole();
    // The second call of each has finished the change.
    void ExpectDeleted(const CrashRun& again);
    // Encrypted, open, its data read through the mount (what the lower
    // folder holds is for the caller to check), no plain copy left.
    void ExpectEncrypted(const CrashRun& again);
    void ExpectDecrypted(const CrashRun& again);
    static std::string KeyFile();
    // Its key file holds the check form of the passphrase, not the passphrase.
    static bool KeyHoldsCheckForm();
};

}  // namespace kivo::test
