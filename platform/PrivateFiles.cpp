#include "platform/UserDirs.h"

#include <cstdio>

namespace platform
{
bool readPrivateFile(const std::string& folder, const char* name, std::size_t maxBytes, std::string& content)
{
    content.clear();
    std::FILE* file = openPrivateFile(folder, name);
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = size >= 0;
    if (ok)
    {
        const auto length = static_cast<std::size_t>(size);
        const std::size_t wanted = length < maxBytes ? length : maxBytes;
        ok = std::fseek(file, static_cast<long>(length - wanted), SEEK_SET) == 0;
        if (ok)
        {
            content.resize(wanted);
            content.resize(std::fread(&content[0], 1, wanted, file));
            ok = std::ferror(file) == 0;
        }
    }
    std::fclose(file);
    return ok;
}

bool replacePrivateFile(const std::string& folder, const char* name, const std::string& content)
{
    const std::string beside = std::string(name) + ".new";
    if (!removePrivateFile(folder, beside.c_str()))
        return false;
    std::FILE* file = openPrivateFile(folder, beside.c_str());
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (std::fclose(file) != 0 || !written)
    {
        removePrivateFile(folder, beside.c_str());
        return false;
    }
    return renamePrivateFile(folder, beside.c_str(), name);
}
} // namespace platform
