/*
 * Builds topic strings under one prefix and decides whether a prefix may head them. The builders
 * only join text and check nothing, so IsSafeTopicPrefix has to accept a prefix before it reaches
 * them. DefaultTopicPrefix does not run that check on its own result.
 */
#include "BrokerTopics.h"

#include <cctype>

namespace
{
/// Room left under MQTT's 65,535-byte topic limit for the longest level we add
/// ("/rows/299/out" and more).
constexpr size_t LongestPrefix = 65535 - 64;

/// True for text that is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t code = 0;
        if (byte < 0x80)
            code = byte;
        else if ((byte & 0xE0) == 0xC0)
            more = 1, code = byte & 0x1F;
        else if ((byte & 0xF0) == 0xE0)
            more = 2, code = byte & 0x0F;
        else if ((byte & 0xF8) == 0xF0)
            more = 3, code = byte & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text fails here, before text[i + k] could read past
        // it. As i is below the size, the subtraction cannot wrap.
        if (more > text.size() - i - 1)
            return false;
        for (size_t k = 1; k <= more; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code that needs each length, indexed by the number of continuation bytes.
        // The bytes C0 AF decode to 0x2F, below least[1] = 0x80, and so are refused as overlong.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}
} // namespace

std::string DefaultTopicPrefix(const std::string& host, uint16_t port)
{
    std::string prefix = "quorvane/";
    // Without the cast to unsigned char, a negative char would be undefined behaviour in tolower.
    for (const char ch : host)
        prefix.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    return prefix + "_" + std::to_string(port);
}

bool IsSafeTopicPrefix(const std::string& prefix)
{
    if (prefix.empty() || prefix.size() > LongestPrefix || prefix.front() == '$' || !IsUtf8(prefix))
        return false;
    // Starting as if after a slash makes a leading '/' an empty level. "a//b" fails in the loool,
    // "a/" at the return.
    char previous = '/';
    for (const char ch : prefix)
    {
        if (ch == '+' || ch == '#' || ch == '\0' || (ch == '/' && previous == '/'))
            return false;
        previous = ch;
    }
    return previous != '/';
}

namespace BrokerTopic
{
std::string Status(const std::string& prefix)
{
    return prefix + "/status";
}

std::string Link(const std::string& prefix)
{
    return prefix + "/link";
}

std::string Config(const std::string& prefix)
{
    return prefix + "/config";
}

std::string Row(const std::string& prefix, int row, bool out)
{
    return prefix + "/rows/" + std::to_string(row) + (out ? "/out" : "/in");
}

std::string Changes(const std::string& prefix)
{
    return prefix + "/changes";
}
} // namespace BrokerTopic
