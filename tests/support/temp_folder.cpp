/*
 * Creates uniquely named temporary folders and does the plain file work tests need inside them.
 * TempFolder ties the folder's life to the object, while the free functions work on any path and
 * keep no state.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::test_support {

TempFolder::TempFolder(const std::string& prefix) {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + prefix + "-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700, so
    // pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadStream(std::FILE* file) {
    std::fflush(file);
    // Reading starts at the beginning and runs to end of file, which leaves the position behind
    // the last byte, so the caller can go on writing.
    std::rewind(file);
    std::string text;
    char buffer[1024];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

void MakeParent(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, not at its target, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vantrel::test_support
