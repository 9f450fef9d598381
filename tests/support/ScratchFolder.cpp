#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

ScratchFolder::ScratchFolder()
{
    // A random name, taken only if no folder of that name exists yet: creating the folder
    // is the test, so two runs never end up in the same one.
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::filesystem::path candidate = parent / ("quorvane-test-" + std::to_string(random() % 1000000000));
        std::error_code failed;
        if (std::filesystem::create_directory(candidate, failed))
        {
            Folder = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder under " + parent.string());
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
