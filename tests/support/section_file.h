// Reading section files back in tests: a section's keys, the section names.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kivo::test {

// The keys and values of section `name`; empty when it is missing.
std::map<std::string, std::string> Section(const char* file, const std::string& name);
// The section names in file order; empty when the file cannot be read.
std::vector<std::string> Sections(const char* file);

}  // namespace kivo::test
