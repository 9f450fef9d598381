/*
 * Makes a uniquely named temporary file, reads it back through its path and removes it on
 * destruction.
 */
#include "support/ScratchFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

ScratchFile::ScratchFile(const std::string& suffix, const std::string& text)
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quorvane-XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps replaces the six X before the suffix in place, hence the writable, null-ended
    // buffer. It also creates the file, which reserves the name before the text is written.
    const int descriptor = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (descriptor < 0)
        throw std::runtime_error("cannot create a scratch file from " + pattern);
    close(descriptor);
    FilePath = name.data();
    std::ofstream(FilePath) << text;
}

ScratchFile::~ScratchFile()
{
    std::remove(FilePath.c_str());
}

std::string ScratchFile::Read() const
{
    std::ifstream file(FilePath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
