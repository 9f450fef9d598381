#pragma once

#include <string>

/// A folder of its own for one test's files (a scenario, a wire log), made fresh under the
/// system's temporary folder with a unique name and removed with everything in it when it
/// goes, so that runs side by side never share or leave a file.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// The path of a file in the folder.
    std::string PathOf(const std::string& name) const { return Folder + "/" + name; }
    /// Writes the file (replacing it) and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::string Folder;
};
