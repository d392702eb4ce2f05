#pragma once
// A private temporary folder per test, and the small file helpers the suites use on it.
#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::test_support {

// A folder of its own below GTest's temporary folder, removed with everything in it at the end.
// The name starts with prefix, which shows in a failure message which suite left it.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vantrel");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Everything written to an open file so far, e.g. a std::tmpfile() that stands in for stdout.
std::string ReadStream(std::FILE* file);
// Replaces the file's contents by these bytes.
void WriteFile(const std::string& path, const std::string& contents);
// Makes the folders above path.
void MakeParent(const std::string& path);
// True when something (a file, a folder, a dangling link) stands at path.
bool Exists(const std::string& path);
// The names in the folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

}  // namespace vantrel::test_support
