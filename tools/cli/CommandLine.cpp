#include "CommandLine.h"

#include <algorithm>
#include <optional>
#include <vector>

CLI::Option* Expect(CLI::Option* option, const std::string& what, ValueRule rule)
{
    const std::string name = option->get_name();
    return option->transform(CLI::Validator(
        [name, what, rule = std::move(rule)](std::string& text)
        {
            const std::string given = text;
            if (!rule(text))
                throw UsageError("bad value '" + given + "' for " + name + ": expected " + what);
            return std::string();
        },
        ""));
}

bool TakesValue(const CLI::Option& option)
{
    return option.get_items_expected_max() > 0;
}

namespace
{
/// The option `name` names: exactly, or in the getopt style also by the start of one long
/// name alone ("--reply" for "--reply-delay", but not "--rep", which "--replay" also begins).
const CLI::Option* Named(const CLI::App& app, const std::string& name, OptionStyle style)
{
    const CLI::Option* exact = app.get_option_no_throw(name);
    if (exact != nullptr || style != OptionStyle::Getopt || name.rfind("--", 0) != 0)
        return exact;
    const CLI::Option* begun = nullptr;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& longName : option->get_lnames())
            if (("--" + longName).rfind(name, 0) == 0)
            {
                if (begun != nullptr && begun != option)
                    return nullptr;
                begun = option;
            }
    return begun;
}

/// The command line read word by word against the declared options, as far as it is
/// well formed: every option under its full name with its value as the word after it.
struct Words
{
    std::vector<std::string> Read;
    std::optional<UsageError> Fault; ///< what ended the reading early
};

/// CLI11 alone would read "-hx" as -h and -x, take the word after "--flag=" as its value
/// and let "--flag=yes" set a flag: the programs take none of these.
Words ReadWords(const CLI::App& app, int argc, const char* const* argv, OptionStyle style)
{
    Words words;
    bool optionsEnded = false;
    for (int i = 1; i < argc && !words.Fault; ++i)
    {
        const std::string word = argv[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-')
        {
            words.Read.push_back(word);
            continue;
        }
        if (word == "--" && style == OptionStyle::Getopt)
        {
            optionsEnded = true;
            words.Read.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const CLI::Option* option = Named(app, name, style);
        if (option == nullptr || option->get_positional())
            words.Fault = UsageError("unknown option '" + word + "' (see --help)");
        else if (!TakesValue(*option) && equals != std::string::npos)
            words.Fault = UsageError(name + " takes no value");
        else if (TakesValue(*option) && equals == std::string::npos && i + 1 == argc)
            words.Fault = UsageError(name + " needs a value");
        else
        {
            words.Read.push_back(option->get_name());
            if (TakesValue(*option))
                words.Read.push_back(equals != std::string::npos ? word.substr(equals + 1) : argv[++i]);
        }
    }
    return words;
}
} // namespace

void ParseCommandLine(CLI::App& app, int argc, const char* const* argv, OptionStyle style)
{
    Words words = ReadWords(app, argc, argv, style);
    // Each option's value is read as the option comes, so that of several faults the first
    // is reported; an option given again replaces what it gave before.
    for (CLI::Option* option : app.get_options())
        if (!option->get_positional())
            option->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Stray words are reported below, in the programs' own words.
    app.allow_extras();
    std::reverse(words.Read.begin(), words.Read.end()); // CLI11 takes the words from the back
    try
    {
        app.parse(words.Read);
    }
    catch (const UsageError&)
    {
        throw;
    }
    catch (const CLI::ParseError& error)
    {
        throw UsageError(error.what());
    }
    if (words.Fault)
        throw *words.Fault;
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            throw UsageError("unknown option '" + extra + "' (see --help)");
}
