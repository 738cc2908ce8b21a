/*
 * Lists what a writer left in a folder, without descending into subfolders; a name equal to the
 * prefix itself is not reported.
 */
#include "file_test_util.h"

#include <filesystem>

namespace kivo::test {

std::vector<std::string> Leftovers(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && n != prefix)
            names.push_back(n);
    }
    return names;
}

}  // namespace kivo::test
