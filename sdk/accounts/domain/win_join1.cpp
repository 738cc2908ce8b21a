/*
 * Joins the device to a workgroup or a domain and records the progress in the join state.
 * KIVOWinJoin1 builds an upper-case copy of the request, checks it and hands it to Join. Join
 * saves the configuration, changes it, restarts the service unless bKeepService is set, and checks
 * that a new domain membership works. When a step fails after changes began, the saved files go
 * back and a service stopped here is started again. Slow follow-up work runs in detached children,
 * so the caller does not wait for it.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/cut_copy.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/no_throw.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kivo_group.h"
#include "kivo_ldap.h"
#include "kivo_net.h"
#include "kivo_user.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_unicode.h"

namespace {

const char kJoinStep[] = "KIVOWinJoin1";

// The caller's record is not changed; the join works on this one.
struct JoinCopy {
    KIVOWINJOININFO info{};
    // info.szName points here once KIVOWinJoin1 has set it, so a JoinCopy must not be copied: the
    // copy's pointer would still lead to the first one.
    char szName[1024] = "";
};

// Null or empty input leaves szOut as it is, which is empty in a new JoinCopy. A failed conversion
// is logged and empties szOut, and the join goes on without that text.
void UpperInto(const char *szIn, char *szOut, int cbOut)
{
    if (!szIn || !*szIn)
        return;
    const int len = KVLIBCUnicodeUTF8StrUpper(szIn, szOut, cbOut);
    if (len < 0 || len >= cbOut) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "KVLIBCUnicodeUTF8StrUpper error:%x\n",
                      KVLIBCErrGet());
        szOut[0] = '\0';
    }
}

// Runs the controller test without holding up the failing join. The child has its own copy of
// memory, so info stays readable there after the caller has returned.
void ControllerTest(const KIVOWINJOININFO& info)
{
    if (!kivo::domain::DetachedChild())
        return;
    const char *argv[] = {SZF_DC_TEST, info.szNetBIOSName, info.szRealm, nullptr};
    kivo::RunTool(argv);
    _exit(0);
}

void BackgroundRefresh()
{
    bool bFailed = false;
    if (!kivo::domain::DetachedChild(&bFailed)) {
        if (bFailed)
            KIVO_LOG(LOG_ERR, "fork process to get domain user/group info fail");
        return;
    }
    // Gives winbindd up to five one-second waits; the rebuilds below run even if it has not
    // appeared by then.
    int waited = 0;
    while (KVLIBCIsProcAlive("winbindd") != 1 && waited < 5) {
        sleep(1);
        if (++waited == 5)
            KIVO_LOG(LOG_ERR, "waitting winbindd start error");
    }
    KIVOGroupDBDomainRebuild(1);
    KIVOUserDBDomainRebuild(1);
    KIVO_LOG(LOG_INFO, "backup tdb");
    const char *argv[] = {SZF_SAMBA_RC, "bkptdb", nullptr};
    kivo::RunTool(argv);
    _exit(0);
}

// One join attempt, meant to Run once: the name service file is read at construction, before
// anything changes, and bStopped_ records whether this attempt stopped the service.
class Join {
public:
    explicit Join(JoinCopy& c) : info_(c.info) {}

    int Run()
    {
        // This comes before every change, since Restore depends on the files saved here.
        if (WINIBackupConf() != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "backup files failed\n");
            return Fail("Error System.");
        }
        if (info_.iJoinType == 0 ? !Workgroup() : !Domain())
            return -1;
        return End();
    }

private:
    // Returns -1 so that Run can report and leave in one statement; the bool steps ignore the
    // value.
    int Fail(const char *szMessage)
    {
        KIVOWinState1Set(kJoinStep, szMessage);
        return -1;
    }
    // Puts the saved files back before starting the service, so that it starts with the old
    // settings. It returns false in every case, for use as a step's failing return.
    bool Restore()
    {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__, ", Restore");
        WINIRestoreConf();
        if (bStopped_)
            KivoWinNetwork(1);
        return false;
    }
    bool Workgroup()
    {
        if (WINIIsValidWorkgroup(info_.szName) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameters\n");
            Fail("Invalid workgroup name.");
            return false;
        }
        // KIVOWinJoin1 checks these texts only for the other join types, so a workgroup join has
        // to do it here.
        if (!kivo::domain::JoinTextsSafe(&info_)) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameters\n");
            Fail("Error System.");
            return false;
        }
        if (!info_.bKeepService) {
            // Up to a failed stop no setting has been changed, so these returns do without
            // Restore; later failures need it.
            if (KivoWinNetwork(0) != 1) {
                KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "win network error:%x", KVLIBCErrGet());
                Fail("Error System.");
                return false;
            }
            bStopped_ = true;
        }
        if (KIVOWinINssSet(0) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "modify nsswitch failed");
            Fail("Error System.");
            return Restore();
        }
        if (ErrWINISmbConfModify1(&info_, 0, 0) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "modify smb failed:%x", KVLIBCErrGet());
            Fail("Error System.");
            return Restore();
        }
        return true;
    }
    // A joined controller that does not answer on the SMB port is no join.
    bool ControllerAnswers(const char *szServerKey, const char *szTimeKey)
    {
        char szDC[1024] = "";
        // Only a controller with a fresh entry in the domain info is probed. With no entry or a
        // stale one the join goes on, and the membership check in End may still reject it.
        if (KIVOWinIDomainDCGet(szServerKey, szTimeKey, szDC, sizeof szDC) != 1 ||
            KIVONetIsConnected(szDC, 445, 5) == 1)
            return true;
        KIVO_LOG(LOG_ERR, "445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.",
                 szDC);
        Fail("445/tcp is unreachable for DC. Please check the network and firewall settings.");
        ControllerTest(info_);
        return Restore();
    }
    bool Domain()
    {
        KIVO_LOG(LOG_INFO, "specify domain name=%s", info_.szName);
        // ADS is tried first and the NT4 way only when that fails. Each kind of join has its own
        // keys for the controller's name and time.
        if (WINIAdsJoin(&info_) == 0) {
            if (!ControllerAnswers("ads:dc_name", "ads:mtime"))
                return false;
        } else if (WININt4Join(&info_) == 0) {
            if (!ControllerAnswers("rpc:desthost", "rpc:mtime"))
                return false;
        } else {
            ControllerTest(info_);
            return Restore();
        }
        if (!info_.bKeepService) {
            if (KivoWinNetwork(0) != 1) {
                KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "stop samba service failed\n");
                Fail("Error System.");
                return Restore();
            }
            bStopped_ = true;
        }
        sleep(1);
        if (KIVOWinINssSet(1) != 0) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "modify nsswitch failed\n");
            Fail("Error System.");
            return Restore();
        }
        return true;
    }
    int End()
    {
        if (!info_.bKeepService && KivoWinNetwork(1) != 1) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "KivoWinNetwork fail");
            Fail("Error System.");
            Restore();
            return -1;
        }
        // The check needs the service this join has just started, so it is left out with
        // bKeepService and for a workgroup.
        if (info_.iJoinType != 0 && !info_.bKeepService && !MembershipWorks()) {
            UndoMembership();
            return -1;
        }
        // Only type 1 stores the login and refreshes the lists; "success" is recorded without
        // waiting for that refresh.
        if (info_.iJoinType == 1) {
            WINISetAuthUser(info_.szName, info_.szAccount, info_.szPassword);
            BackgroundRefresh();
        }
        unlink(SZF_CANNOT_CONNECT_DC);
        KIVOWinState1Set(kJoinStep, "success");
        return 0;
    }

    // A join the controller took can still leave the device without the
    // domain's users (a clock too far off, winbind not answering): only one
    // that works is reported as done.
    bool MembershipWorks()
    {
        // Items with '*' are left out of this list, so a request for any controller passes nullptr
        // here.
        const std::vector<std::string> dcs = kivo::domain::Addresses(info_.szDCAddress);
        std::string why;
        if (kivo::domain::MembershipWorks(KIVOWinIIsSecurityADS() == 1, dcs.empty() ? nullptr : dcs.front().c_str(),
                                          why))
            return true;
        Fail(why.c_str());
        return false;
    }

    // The service runs as the member the device could not be: it stops before
    // the saved files go back, and the name service is as it was.
    void UndoMembership()
    {
        // The stop must be the left operand: with bStopped_ first, a true value would skip the
        // call and leave the service running. A true result also makes Restore start the service
        // again.
        bStopped_ = KivoWinNetwork(0) == 1 || bStopped_;
        Restore();
        // Only a complete read may be written back; after a failed one, nss_ could be empty or
        // partial and would replace the real file.
        if (bNssSaved_ && kivo::ReplaceFileContents(SZF_NSSWITCH_CONF, nss_) != 0)
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "modify nsswitch failed");
    }
    bool SaveNss()
    {
        std::ifstream in(SZF_NSSWITCH_CONF, std::ios::binary);
        if (!in)
            return false;
        nss_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }

    KIVOWINJOININFO& info_;
    bool bStopped_ = false;
    // The name service as it was before the join.
    std::string nss_;
    // Must stay below nss_: members are initialized in the order they are declared, and SaveNss
    // fills that string.
    bool bNssSaved_ = SaveNss();
};

}  // namespace

extern "C" int KIVOWinJoin1(const KIVOWINJOININFO *pInfo)
{
    KIVOWinState1Set(kJoinStep, "start");
    if (!pInfo || !pInfo->szName || !pInfo->szAccount || !pInfo->szPassword) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVOWinState1Set(kJoinStep, "Error System.");
        return -1;
    }
    JoinCopy c;
    const int len = KVLIBCUnicodeUTF8StrUpper(pInfo->szName, c.szName, sizeof c.szName);
    // Unlike realm and NetBIOS name, a name that cannot be converted or does not fit ends the
    // join.
    if (len < 0 || len >= static_cast<int>(sizeof c.szName)) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "KVLIBCUnicodeUTF8StrUpper error:%x\n",
                      KVLIBCErrGet());
        KIVOWinState1Set(kJoinStep, "Error System.");
        return -1;
    }
    KIVOWINJOININFO& info = c.info;
    info.iJoinType = pInfo->iJoinType;
    info.bKeepService = pInfo->bKeepService;
    info.szName = c.szName;
    // Account and password are borrowed, not copied, so the caller's strings must last until this
    // call returns.
    info.szAccount = pInfo->szAccount;
    info.szPassword = pInfo->szPassword;
    kivo::CopyCut(info.szDCAddress, pInfo->szDCAddress);  // 127 characters, as the list is read
    UpperInto(pInfo->szRealm, info.szRealm, sizeof info.szRealm);
    UpperInto(pInfo->szNetBIOSName, info.szNetBIOSName, sizeof info.szNetBIOSName);
    // A name without a dot also serves as the NetBIOS name when none was given: "corp" gives
    // "CORP", while "corp.example" leaves it empty. Workgroup joins are checked later, in
    // Join::Workgroup, which has its own message for an invalid name.
    if (info.iJoinType != 0) {
        // A name cut here is still longer than any NetBIOS name, so the
        // check below refuses it.
        if (!std::strchr(c.szName, '.') && !info.szNetBIOSName[0])
            kivo::CopyCut(info.szNetBIOSName, c.szName);
        // Refused before anything is saved or changed.
        if (!kivo::domain::JoinTextsSafe(&info)) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameters");
            KIVOWinState1Set(kJoinStep, "Error System.");
            return -1;
        }
    }
    // Join works with strings and streams that can throw, and an exception must not pass into
    // callers that use this function through its C linkage.
    return kivo::NoThrow([&] { return Join(c).Run(); });
}
