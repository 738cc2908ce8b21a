/*
 * Checks the byte scrambler, the buffer and string calls built on it, and the password cipher,
 * whose output is Base64 text. Scrambling is its own inverse, so its round trips run the same call
 * twice. The tables come from built-in inputs and an optional setting file, and must be the same
 * in another process, because stored data is read back there. A changed setting file takes effect
 * within the running process, so tests must not leave one behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_cxx/scrambler.h"
#include "kvlib_crypt.h"
#include "kvlib_error.h"

using kivo::test::WriteFile;

namespace {

std::vector<unsigned char> Crypt(const std::vector<unsigned char>& in)
{
    // One spare byte, filled with 0xAA: 3 bytes in give a capacity of 4, a returned count of 3,
    // and a last byte that the call must set to 0.
    std::vector<unsigned char> out(in.size() + 1, 0xAA);
    int cb = static_cast<int>(out.size());
    static const unsigned char none = 0;
    EXPECT_EQ(KIVOBufCrypt(in.empty() ? &none : in.data(), static_cast<int>(in.size()), out.data(), &cb), 0);
    EXPECT_EQ(cb, static_cast<int>(in.size()));
    EXPECT_EQ(out.back(), 0) << "the whole capacity is cleared";
    out.pop_back();
    return out;
}

std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    // 7 is odd, so each full run of 256 holds every byte value once, and i / 256 shifts each run
    // by one: v[0] is 0 and v[256] is 1.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + i / 256);
    return v;
}

KVLIBSCRAMBLER Tables(int kind)
{
    KVLIBSCRAMBLER t;
    EXPECT_EQ(KVLIBCryptScramblerInit(kind, &t), 0);
    return t;
}

// The setting file is process-wide state; every test that writes it removes it.
struct SettingFile {
    explicit SettingFile(std::string_view content, mode_t mode = 0600)
    {
        WriteFile(SZF_KIVO_SCRAMBLE_CONF, content, mode);
        // Set again, since a mode given at creation is cut by the umask: under 022, 0620 would
        // become 0600 and the setting would be taken.
        chmod(SZF_KIVO_SCRAMBLE_CONF, mode);
    }
    ~SettingFile() { unlink(SZF_KIVO_SCRAMBLE_CONF); }
};

}  // namespace

TEST(Scrambler, TablesArePermutationInverseAndInvolution)
{
    for (int kind : {KVLIB_SCRAMBLER_DB, KVLIB_SCRAMBLER_PASSWORD}) {
        const KVLIBSCRAMBLER t = Tables(kind);
        std::array<bool, 256> seen{};
        int fixed = 0;
        for (int x = 0; x < 256; ++x) {
            EXPECT_FALSE(seen[t.P[x]]) << "P repeats " << int(t.P[x]);
            seen[t.P[x]] = true;
            EXPECT_EQ(t.Q[t.P[x]], x);
            EXPECT_EQ(t.R[t.R[x]], x);
            fixed += t.R[x] == x;
        }
        EXPECT_EQ(fixed, 0) << "R pairs every value";
    }
    const KVLIBSCRAMBLER db = Tables(KVLIB_SCRAMBLER_DB), pw = Tables(KVLIB_SCRAMBLER_PASSWORD);
    EXPECT_NE(std::memcmp(db.P, pw.P, 256), 0) << "each set has its own salt and start";
}

TEST(Scrambler, RoundTripsEveryByteValueAndLength)
{
    // The second counter advances every 256 bytes and wraps after 65536.
    for (size_t n : {0, 1, 255, 256, 257, 70000}) {
        const auto in = Pattern(n);
        const auto once = Crypt(in);
        EXPECT_EQ(Crypt(once), in) << n;
        if (n > 16) {
            EXPECT_NE(once, in) << n;
        }
    }
    const KVLIBSCRAMBLER t = Tables(KVLIB_SCRAMBLER_DB);
    for (size_t pos : {0, 1, 255, 256, 65535, 65536, 65791}) {  // every value at every counter state
        // The zeros before pos only move the counters on; the last byte is the one that varies.
        // 65535 is the last place before the second counter wraps, 65536 the first after it, and
        // 65791 ends that run of 256.
        std::vector<unsigned char> buf(pos + 1), out(pos + 1), back(pos + 1);
        for (int v = 0; v < 256; ++v) {
            buf[pos] = static_cast<unsigned char>(v);
            KVLIBCryptScramble(&t, buf.data(), buf.size(), out.data());
            KVLIBCryptScramble(&t, out.data(), out.size(), back.data());
            ASSERT_EQ(back[pos], v) << "position " << pos;
        }
    }
}

TEST(Scrambler, FoldedTablesGiveTheSameBytes)
{
    for (int kind : {KVLIB_SCRAMBLER_DB, KVLIB_SCRAMBLER_PASSWORD}) {
        kivo::FoldedScrambler f;
        f.tables = Tables(kind);
        kivo::FoldScrambler(f);
        // Around the ends of the first and the last folded run and of the
        // second counter's wrap; in place as well.
        for (size_t n : {0, 1, 200, 255, 256, 257, 511, 4095, 4096, 4097, 65536, 65793}) {
            const auto in = Pattern(n);
            std::vector<unsigned char> plain(n), folded(n);
            KVLIBCryptScramble(&f.tables, in.data(), n, plain.data());
            kivo::Scramble(f, in.data(), n, folded.data());
            EXPECT_EQ(folded, plain) << kind << " " << n;
            auto inPlace = in;
            kivo::Scramble(f, inPlace.data(), n, inPlace.data());
            EXPECT_EQ(inPlace, plain) << kind << " " << n;
        }
    }
}

TEST(Scrambler, SameTablesInAnotherProcess)
{
    // What one program stores another must read: the tables depend on nothing
    // but their fixed inputs.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KVLIBSCRAMBLER t[2];
        int ok = KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, &t[0]) == 0 &&
                 KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_PASSWORD, &t[1]) == 0;
        ssize_t w = write(fds[1], t, sizeof t);
        _exit(ok && w == static_cast<ssize_t>(sizeof t) ? 0 : 1);
    }
    // The parent's copy of the write end has to go: read reports the end only once no writer is
    // left, so after a child that died early the loop would wait forever.
    close(fds[1]);
    KVLIBSCRAMBLER theirs[2];
    size_t got = 0;
    for (ssize_t r; got < sizeof theirs && (r = read(fds[0], reinterpret_cast<char*>(theirs) + got,
                                                    sizeof theirs - got)) > 0;)
        got += static_cast<size_t>(r);
    close(fds[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got, sizeof theirs);
    const KVLIBSCRAMBLER db = Tables(KVLIB_SCRAMBLER_DB), pw = Tables(KVLIB_SCRAMBLER_PASSWORD);
    EXPECT_EQ(std::memcmp(&theirs[0], &db, sizeof db), 0);
    EXPECT_EQ(std::memcmp(&theirs[1], &pw, sizeof pw), 0);
}

TEST(Scrambler, StoredFormIsStable)
{
    // Passwords already stored on devices must keep reading back.
    char enc[64];
    // The round trips would still pass if the salt, the start or the table building changed; this
    // fixed text would not. It holds only with no setting file present.
    ASSERT_NE(KVLIBCryptSzEncrypt("secret", enc, sizeof enc), nullptr);
    EXPECT_STREQ(enc, "+cBAQ/1N");
}

TEST(Scrambler, RootOnlySettingOverridesBuiltIns)
{
    const KVLIBSCRAMBLER builtIn = Tables(KVLIB_SCRAMBLER_DB);
    char enc[64], builtInEnc[64];
    ASSERT_NE(KVLIBCryptSzEncrypt("secret", builtInEnc, sizeof builtInEnc), nullptr);
    {
        // One line for each table set: the salt changes the database tables and the start value
        // the password form, and each is checked by itself.
        SettingFile f("scramble_db_salt=\"Zz\"\nscramble_password_start=0x1234\n");
        KVLIBSCRAMBLER t = Tables(KVLIB_SCRAMBLER_DB);
        EXPECT_NE(std::memcmp(&t, &builtIn, sizeof t), 0);
        ASSERT_NE(KVLIBCryptSzEncrypt("secret", enc, sizeof enc), nullptr);
        EXPECT_STRNE(enc, builtInEnc);
        // Decrypting has to happen while the file is in place, as the password can only be read
        // with the tables that wrote it.
        char plain[16];
        EXPECT_STREQ(KVLIBCryptSzDecrypt(enc, plain, sizeof plain), "secret");
    }
    for (mode_t unsafe : {0644, 0620, 0602}) {  // readable or writable by others: not trusted
        SettingFile f("scramble_db_salt=Zz\nscramble_password_start=0x1234\n", unsafe);
        KVLIBSCRAMBLER t = Tables(KVLIB_SCRAMBLER_DB);
        EXPECT_EQ(std::memcmp(&t, &builtIn, sizeof t), 0) << std::oct << unsafe;
        ASSERT_NE(KVLIBCryptSzEncrypt("secret", enc, sizeof enc), nullptr);
        EXPECT_STREQ(enc, builtInEnc);
    }
    {
        SettingFile f("scramble_key=other\n");
        // An earlier error of the caller is planted here; a call that succeeds must leave both its
        // code and its line number alone.
        KVLIBCErrSet(ERR_OPEN_FAILED, "caller.c", 7);
        ASSERT_NE(KVLIBCryptSzEncrypt("secret", enc, sizeof enc), nullptr);
        EXPECT_STRNE(enc, builtInEnc);
        EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED) << "keys absent from the file are no failure";
        EXPECT_EQ(KVLIBCErrGetLine(), 7);
    }
    {
        // A lenient parser would stop at the letters and take 12; the value has to be a number as
        // a whole.
        SettingFile f("scramble_password_start=12abc\n");  // unparsable: built-in stays
        ASSERT_NE(KVLIBCryptSzEncrypt("secret", enc, sizeof enc), nullptr);
        EXPECT_STREQ(enc, builtInEnc);
    }
}

TEST(Scrambler, CryptFailureIsNeverASeed)
{
    // A salt crypt() refuses gives its failure token, which is no seed.
    SettingFile f("scramble_db_salt=\"!!\"\nscramble_password_salt=\"!!\"\n");
    KVLIBSCRAMBLER t;
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, &t), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SYSTEM_CALL);
    unsigned char out[8];
    int cb = sizeof out;
    EXPECT_EQ(KIVOBufCrypt("abc", 3, out, &cb), -1);
    char enc[16];
    EXPECT_EQ(KVLIBCryptSzEncrypt("abc", enc, sizeof enc), nullptr);
    EXPECT_EQ(KVLIBCryptScramblerInit(3, &t), -1);
    EXPECT_EQ(KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, nullptr), -1);
}

TEST(BufCrypt, Arguments)
{
    unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char out[8];
    int cb = 3;
    EXPECT_EQ(KIVOBufCrypt(buf, 4, out, &cb), -1);  // capacity below cbIn
    cb = 8;
    EXPECT_EQ(KIVOBufCrypt(nullptr, 4, out, &cb), -1);
    EXPECT_EQ(KIVOBufCrypt(buf, 4, nullptr, &cb), -1);
    EXPECT_EQ(KIVOBufCrypt(buf, -1, out, &cb), -1);
    EXPECT_EQ(KIVOBufCrypt(buf, 4, buf + 2, &cb), -1);  // the output would clear the input
    EXPECT_EQ(KIVOBufEncrypt(buf, 4, out, &cb), 0);
    unsigned char back[8];
    int cbBack = sizeof back;
    // cb went in as the capacity, 8, and came back as the length written, 4, so it now serves as
    // the input length.
    EXPECT_EQ(KIVOBufDecrypt(out, cb, back, &cbBack), 0);
    EXPECT_EQ(std::memcmp(back, buf, 4), 0);

    char s[8];
    EXPECT_EQ(KIVOStrCrypt("abcd", s, 4), -1);  // no room for the terminator
    std::memset(s, 'x', sizeof s);
    EXPECT_EQ(KIVOStrCrypt("abcd", s, 5), 0);
    EXPECT_EQ(s[4], 0);
    EXPECT_EQ(KIVOStrCrypt(nullptr, s, 5), -1);
}

TEST(PasswordCipher, RoundTripsAndLimits)
{
    char enc[64], plain[64];
    // Lengths 0 to 3 cover every Base64 remainder, and the accented text has bytes above 0x7F. The
    // length formula below gives 4 for both "a" and "abc", and 44 for the 31 digits.
    for (const char* pw : {"", "a", "ab", "abc", "P@ss w0rd \xC3\xA9\xE2\x82\xAC", "0123456789012345678901234567890"}) {
        ASSERT_EQ(KVLIBCryptSzEncrypt(pw, enc, sizeof enc), enc) << pw;
        EXPECT_EQ(std::strlen(enc), 4 * ((std::strlen(pw) + 2) / 3));
        // strstr finds an empty string in any text, so the empty password is left out.
        if (*pw) {
            EXPECT_EQ(std::strstr(enc, pw), nullptr);
        }
        std::memset(plain, 'x', sizeof plain);
        ASSERT_EQ(KVLIBCryptSzDecrypt(enc, plain, sizeof plain), plain) << pw;
        EXPECT_STREQ(plain, pw);
    }
    // Five characters take eight Base64 characters and the terminator.
    EXPECT_NE(KVLIBCryptSzEncrypt("abcde", enc, 9), nullptr);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCryptSzEncrypt("abcde", enc, 8), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // Eight characters may decode to six bytes and the terminator.
    EXPECT_NE(KVLIBCryptSzDecrypt(enc, plain, 7), nullptr);
    // The check goes by the encoded length: five characters and the terminator would fit in 6
    // bytes, but eight encoded characters may need 7.
    EXPECT_EQ(KVLIBCryptSzDecrypt(enc, plain, 6), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);

    // Variations of one valid text: a character outside the alphabet, a length that is no multiple
    // of 4, padding in the middle, and a line break, which is refused, not skipped.
    for (const char* bad : {"+cBA*/1N", "+cBAQ/1", "+c==Q/1N", "+cBA\nQ/1N"}) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCryptSzDecrypt(bad, plain, sizeof plain), nullptr) << bad;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << bad;
    }
    EXPECT_EQ(KVLIBCryptSzEncrypt(nullptr, enc, sizeof enc), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCryptSzEncrypt("a", nullptr, 8), nullptr);
    EXPECT_EQ(KVLIBCryptSzDecrypt(nullptr, plain, 8), nullptr);
    EXPECT_EQ(KVLIBCryptSzDecrypt("YQ==", nullptr, 8), nullptr);
}
