// An unpacked upgrade package as the updater finds it next to itself: its
// "VERSION", the partition images, the system archive "hda1.tgz", the
// "packages" folder and the optional boot-loader script. Used by
// `devsim package`, by the tests and by the demo; kept in this header so
// that every one of them builds the same package.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace devsim {

// The keys of "VERSION", as text so that broken values can be written too.
struct PackageVersion {
    std::string unique = "kivo_powerpc_nas4";
    std::string major = "4";
    std::string minor = "3";
    std::string buildphase = "0";
    std::string buildnumber = "1300";
    std::string extractsize = "102400";      // KB on the system partition
    std::string packageextractsize = "10240"; // KB of the package contents
    std::vector<std::string> omit;            // keys left out
};

struct PackageFile {
    std::string name;     // relative to the package folder
    std::string contents;
    mode_t mode = 0644;
};

struct PackageSpec {
    PackageVersion version;
    std::vector<PackageFile> images;   // partition images (see BoardImages)
    bool archive = true;               // "hda1.tgz"
    uint64_t archiveBytes = 0;         // 0: a small real gzip tar; else filler of that size
    bool packages = true;              // the "packages" folder
    std::vector<PackageFile> packageFiles = {{"base.spk", "base package\n"}};
    std::string ubootScript;           // "uboot_do_upd.sh" contents; empty: none
    std::string updaterProgram;        // host path copied in as "updater"; empty: none
    std::vector<PackageFile> extraFiles;
};

// The image files of the board's write plan, in plan order. The boot loader
// and the fixed partitions (vendor, kivocfg, boot-loader settings, image
// directory) are not part of a normal package: their partitions keep what
// they hold.
inline std::vector<std::string> BoardImageNames(bool junior)
{
    if (junior)
        return {"zImage", "rd.bin"};
    return {"zImage", "rd.bin", "AllLib.tgz"};
}

// Deterministic image bytes: a header naming the image and the seed, then a
// pseudo-random body, so that two packages of different seeds differ in
// every image and a verify can tell them apart.
inline std::string ImageBytes(const std::string& name, uint32_t seed, std::size_t bytes)
{
    std::string out = "KIVOIMG " + name + " " + std::to_string(seed) + "\n";
    uint32_t x = seed * 2654435761u + static_cast<uint32_t>(name.size()) + 1u;
    while (out.size() < bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<char>(x & 0xFF));
    }
    out.resize(bytes);
    return out;
}

inline std::vector<PackageFile> BoardImages(bool junior, uint32_t seed, std::size_t bytes)
{
    std::vector<PackageFile> out;
    for (const auto& name : BoardImageNames(junior))
        out.push_back({name, ImageBytes(name, seed, bytes)});
    return out;
}

inline std::string VersionFileText(const PackageVersion& v)
{
    const std::pair<const char*, const std::string*> keys[] = {
        {"unique", &v.unique},           {"majorversion", &v.major},
        {"minorversion", &v.minor},      {"buildphase", &v.buildphase},
        {"buildnumber", &v.buildnumber}, {"extractsize", &v.extractsize},
        {"packageextractsize", &v.packageextractsize},
    };
    std::string out;
    for (const auto& [key, value] : keys) {
        bool omitted = false;
        for (const auto& o : v.omit)
            omitted = omitted || o == key;
        if (!omitted)
            out += std::string(key) + "=\"" + *value + "\"\n";
    }
    return out;
}

namespace package_detail {

inline std::string WriteOne(const std::filesystem::path& path, const std::string& contents,
                            mode_t mode)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out)
        return "cannot write " + path.string();
    ::chmod(path.c_str(), mode);
    return {};
}

// The system archive: a real gzip tar of a tiny system tree, made with the
// standard tools, or filler bytes where only its size matters.
inline std::string WriteArchive(const std::filesystem::path& dir, uint64_t bytes)
{
    const auto target = dir / "hda1.tgz";
    if (bytes > 0) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        std::string block = ImageBytes("hda1.tgz", 1, 1 << 20);
        for (uint64_t left = bytes; left > 0;) {
            const uint64_t n = left < block.size() ? left : block.size();
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        out.close();
        return out ? std::string() : "cannot write " + target.string();
    }
    const auto tree = dir / ".hda1";
    if (auto e = WriteOne(tree / "etc.defaults/VERSION", "buildnumber=\"0\"\n", 0644); !e.empty())
        return e;
    const std::string cmd = "tar -czf '" + target.string() + "' -C '" + tree.string() + "' . 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    std::error_code ec;
    std::filesystem::remove_all(tree, ec);
    return rc == 0 ? std::string() : "tar failed for " + target.string();
}

}  // namespace package_detail

// Writes the package into dir (created; files of an earlier package there are
// replaced, others left). Returns "" or what went wrong.
inline std::string BuildPackage(const std::string& dirIn, const PackageSpec& spec)
{
    namespace fs = std::filesystem;
    const fs::path dir(dirIn);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return "cannot create " + dirIn;
    using package_detail::WriteOne;
    if (auto e = WriteOne(dir / "VERSION", VersionFileText(spec.version), 0644); !e.empty())
        return e;
    for (const auto& f : spec.images)
        if (auto e = WriteOne(dir / f.name, f.contents, f.mode); !e.empty())
            return e;
    fs::remove(dir / "hda1.tgz", ec);
    if (spec.archive)
        if (auto e = package_detail::WriteArchive(dir, spec.archiveBytes); !e.empty())
            return e;
    fs::remove_all(dir / "packages", ec);
    if (spec.packages) {
        fs::create_directories(dir / "packages", ec);
        for (const auto& f : spec.packageFiles)
            if (auto e = WriteOne(dir / "packages" / f.name, f.contents, f.mode); !e.empty())
                return e;
    }
    fs::remove(dir / "uboot_do_upd.sh", ec);
    if (!spec.ubootScript.empty())
        if (auto e = WriteOne(dir / "uboot_do_upd.sh", spec.ubootScript, 0755); !e.empty())
            return e;
    if (!spec.updaterProgram.empty()) {
        fs::copy_file(spec.updaterProgram, dir / "updater", fs::copy_options::overwrite_existing, ec);
        if (ec)
            return "cannot copy " + spec.updaterProgram + ": " + ec.message();
        ::chmod((dir / "updater").c_str(), 0755);
    }
    for (const auto& f : spec.extraFiles)
        if (auto e = WriteOne(dir / f.name, f.contents, f.mode); !e.empty())
            return e;
    return {};
}

}  // namespace devsim
