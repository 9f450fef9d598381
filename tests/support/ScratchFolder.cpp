#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

ScratchFolder::ScratchFolder()
{
    const std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    std::string name = pattern;
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a scratch folder from " + pattern);
    Folder = name;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const
{
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
