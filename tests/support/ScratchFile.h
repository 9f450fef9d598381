#pragma once

#include <string>

/// A file of the test's own under the system's temporary folder, with a name no other run
/// shares (so tests may run side by side), removed when it goes out of scope.
class ScratchFile
{
public:
    /// Creates the file with `text` in it; `suffix` ends its name (".json", ".log").
    explicit ScratchFile(const std::string& suffix, const std::string& text = std::string());
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return FilePath; }
    /// The file's whole content as it is now.
    std::string Read() const;

private:
    std::string FilePath;
};
