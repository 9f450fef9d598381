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

bool NotEmpty(std::string& text)
{
    return !text.empty();
}

namespace
{
bool IsFlag(const CLI::Option& option)
{
    return option.get_items_expected_max() == 0;
}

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
        else if (IsFlag(*option) && equals != std::string::npos)
            words.Fault = UsageError(name + " takes no value");
        else if (!IsFlag(*option) && equals == std::string::npos && i + 1 == argc)
            words.Fault = UsageError(name + " needs a value");
        else
        {
            words.Read.push_back(option->get_name());
            if (!IsFlag(*option))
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

namespace
{
/// Where an option's description starts: the flag column and the blanks around it.
constexpr size_t DescriptionColumn = 23;

std::string FlagColumn(const CLI::Option& option)
{
    std::string flag;
    for (const std::string& name : option.get_lnames())
        flag += (flag.empty() ? "--" : ", --") + name;
    for (const std::string& name : option.get_snames())
        flag += (flag.empty() ? "-" : ", -") + name;
    if (!IsFlag(option))
        flag += " " + option.get_type_name();
    return flag;
}

std::string OptionLines(const CLI::Option& option)
{
    const std::string indent(DescriptionColumn, ' ');
    std::string lines = "  " + FlagColumn(option);
    // A flag too wide for its column puts its description on the lines below.
    lines += lines.size() < DescriptionColumn ? std::string(DescriptionColumn - lines.size(), ' ') : "\n" + indent;
    for (const char c : option.get_description())
        lines += c == '\n' ? "\n" + indent : std::string(1, c);
    return lines + "\n";
}
} // namespace

std::string HelpLayout::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const
{
    std::string usage = "Usage: " + app->get_name() + " [OPTIONS]";
    std::vector<std::string> groups;
    for (const CLI::Option* option : app->get_options())
        if (option->get_positional())
            usage += " " + option->get_type_name();
        else if (std::find(groups.begin(), groups.end(), option->get_group()) == groups.end())
            groups.push_back(option->get_group());

    std::string help = usage + "\n\n" + app->get_description() + "\n";
    for (const std::string& group : groups)
    {
        help += "\n" + group + ":\n";
        for (const CLI::Option* option : app->get_options())
            if (!option->get_positional() && option->get_group() == group)
                help += OptionLines(*option);
    }
    return help + "\n" + app->get_footer() + "\n";
}
