// The mail sender and the deny-list add, each against a peer timed in the
// same run: what an administrator has at hand, Debian's msmtp handing the
// same 200 mails to the same local SMTP sink (shown, no goal), and a plain
// copy of the same 100,000-record list to a temporary file, synced and
// renamed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_util.h"
#include "kivo_autoblock.h"
#include "kivo_notify.h"
#include "tests/support/net_sink.h"

namespace {

using kivo::bench::MeanTimes;
using kivo::bench::Seconds;
using kivo::bench::WriteText;

constexpr int kMails = 200;

void BM_MailSend_vs_AdminTool_msmtp(benchmark::State& state)
{
    const char* build = getenv("KIVO_BUILD_DIR");
    if (!build || system((std::string("mkdir -p /usr/kivo/kivoman/webman/texts/enu && cp /.devsim/build"
                                      "/tools/devsim/libkivosmtp.so /lib/libkivosmtp.so")).c_str()) != 0 ||
        access("/usr/bin/msmtp", X_OK) != 0) {
        state.SkipWithError("needs the SMTP library stand-in (KIVO_BUILD_DIR) and msmtp");
        return;
    }
    kivo::test::SmtpSink sink;
    WriteText("/usr/kivo/kivoman/webman/texts/enu/mails",
              "[Bench]\nSubject: Disk on %HOSTNAME% is full\nThe volume is full.\n");
    WriteText("/etc/kivoinfo.conf", "maillang=\"enu\"\neventsmtp=\"127.0.0.1\"\neventport=\"" +
                                        std::to_string(sink.port()) +
                                        "\"\neventmail1=\"one@example.org\"\n");
    WriteText("/etc.defaults/kivoinfo.conf", "mailfrom=\"Disk Deck\"\n");
    WriteText("/tmp/bench.mail", "From: \"nas - Disk Deck\" <one@example.org>\nTo: one@example.org\n"
                                 "Subject: =?UTF-8?B?IERpc2sgb24gbmFzIGlzIGZ1bGw=?=\n"
                                 "Content-Type: text/plain; charset=utf-8\n\nThe volume is full.\n");
    const std::string peer = "/usr/bin/msmtp --host=127.0.0.1 --port=" + std::to_string(sink.port()) +
                             " --from=one@example.org one@example.org < /tmp/bench.mail";
    double ours = 0, theirs = 0;
    size_t want = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            for (int i = 0; i < kMails; ++i)
                KIVOMailSendMessage("Bench", nullptr, nullptr, nullptr, 1);
        });
        theirs += Seconds([&] {
            for (int i = 0; i < kMails; ++i)
                if (system(peer.c_str()) != 0)
                    abort();
        });
        want += 2 * kMails;
    }
    if (sink.WaitFor(want, 5000).size() != want) {
        state.SkipWithError("not every mail reached the sink");
        return;
    }
    MeanTimes(state, 1e3, "ours_ms_per_200", ours, "msmtp_ms_per_200", theirs);
    // What an administrator has at hand, not the same work: two process
    // starts and the tool's own waits per mail. Shown, with no goal.
    state.counters["time_ratio_admin_tool"] = ours / theirs;
}
BENCHMARK(BM_MailSend_vs_AdminTool_msmtp)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kRecords = 100000;

void BM_AutoBlockIPAdd_vs_CopyRename(benchmark::State& state)
{
    WriteText("/etc/kivoinfo.conf", "autoblock_expriedday=\"0\"\n");
    remove("/usr/kivo/etc/kivosms.conf");  // no notification channels
    // The five account files of a device: the event the add logs names its
    // user through the user cache, built once from them and current after.
    system("mkdir -p /usr/kivo/etc/private");
    WriteText("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nadmin:x:1024:100::/var/services/homes/admin:/bin/sh\n");
    WriteText("/etc/shadow", "root:*:19000:0:99999:7:::\nadmin:*:19000:0:99999:7:::\n", 0600);
    WriteText("/etc/kivouser.conf", "#$_@UID__INDEX@_$1025$\nadmin:0:\n");
    WriteText("/usr/kivo/etc/private/smbpasswd", "", 0600);
    WriteText("/etc/kivoappprivilege.conf", "");
    std::string list(static_cast<size_t>(kRecords) * 44, '\0');
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    for (int i = 0; i < kRecords; ++i) {
        std::memcpy(&list[i * 44], &now, 4);
        // Range 0: the address is blocked again (the rewrite alone); 1: it is
        // new, so the add also writes the event and runs the notification.
        std::snprintf(&list[i * 44 + 4], 40, i == 0 && state.range(0) == 0 ? "192.0.2.1" : "10.%d.%d.%d",
                      i >> 16, (i >> 8) & 255, i & 255);
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        WriteText(SZF_AUTOBLOCK_DENY, list, 0666);
        // Synced before the timing, so that the sync of whichever runs first
        // does not also pay for this write.
        if (!kivo::bench::FsyncPath(SZF_AUTOBLOCK_DENY)) {
            state.SkipWithError("cannot sync the list");
            return;
        }
        ours += Seconds([&] {
            if (KIVOAutoBlockIPAdd("192.0.2.1") != 0)
                abort();
        });
        theirs += Seconds([&] {
            const int in = open(SZF_AUTOBLOCK_DENY, O_RDONLY);
            const int out = open("/etc/kivoIPs.deny.copy", O_WRONLY | O_CREAT | O_TRUNC, 0666);
            char buf[65536];
            for (ssize_t r; (r = read(in, buf, sizeof buf)) > 0;)
                if (write(out, buf, static_cast<size_t>(r)) != r)
                    abort();
            fsync(out);
            close(out);
            close(in);
            rename("/etc/kivoIPs.deny.copy", SZF_AUTOBLOCK_DENY);
        });
    }
    MeanTimes(state, 1e3, "ipadd_ms", ours, "copy_rename_ms", theirs);
    state.counters["speed_ratio"] = theirs / ours;  // goal: at least 0.8
}
BENCHMARK(BM_AutoBlockIPAdd_vs_CopyRename)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
