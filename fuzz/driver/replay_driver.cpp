// Without libFuzzer, a fuzz target still runs in the test suite: this driver
// replays the target's seed corpus and then a fixed number of deterministic
// mutations of it, inside a fresh device root (targets may write files).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/devsim/sandbox.h"

// Feeds one target function with the seed files as they are, then with randomly edited copies of
// them, all in one process. The seeds are read into memory first, so the corpus path has to
// resolve only before the process enters the device root. A target reports a failure by ending the
// process, so the closing message prints only after every input returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<std::string> corpus;
    if (argc > 1 && fs::is_directory(argv[1])) {
        for (const auto& e : fs::directory_iterator(argv[1])) {
            std::ifstream in(e.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Without seeds the replay would try only mutations of nothing.
    if (argc > 1 && corpus.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }
    const long rounds = argc > 2 ? std::atol(argv[2]) : 1000;
    if (!devsim::InsideDeviceRoot()) {
        if (std::string e = devsim::EnterFreshDeviceRoot("fuzzroot", {}); !e.empty()) {
            std::fprintf(stderr, "cannot enter a device root: %s\n", e.c_str());
            return 2;
        }
    }
    // With no corpus argument one empty input stands in, which also keeps the modulo by
    // corpus.size() below from dividing by zero.
    if (corpus.empty())
        corpus.emplace_back();
    for (const auto& c : corpus)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.data()), c.size());

    // The constant seed repeats the same edits for the same corpus order and round count.
    std::mt19937_64 rng(0x6b69766f);
    for (long i = 0; i < rounds; ++i) {
        std::string s = corpus[rng() % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < edits; ++k) {
            // May equal s.size(): an insert then appends, while overwrite and erase do nothing.
            const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
            case 0:
                if (!s.empty() && pos < s.size())
                    s[pos] = static_cast<char>(rng());
                break;
            case 1:
                s.insert(pos, 1, static_cast<char>(rng()));
                break;
            case 2:
                if (pos < s.size())
                    s.erase(pos, 1 + rng() % 16);
                break;
            case 3: {
                const std::string& o = corpus[rng() % corpus.size()];
                if (!o.empty()) {
                    const size_t from = rng() % o.size();
                    // insert clamps the count at the end of o: from 5 in an 8-byte seed copies at
                    // most 3 bytes.
                    s.insert(pos, o, from, 1 + rng() % 64);
                }
                break;
            }
            default:
                // Indexes 0 to 11 reach each listed byte, the explicit NUL included, but not the
                // literal's terminator.
                s.insert(pos, std::string(1 + rng() % 300, static_cast<char>("=\n\"[]#;%\\ \x00\xff"[rng() % 12])));
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    std::printf("%zu seeds and %ld mutations ran clean\n", corpus.size(), rounds);
    return 0;
}
