/*
 * Builds the whole --help text as one string. make_help goes through the app's options once for
 * the usage line and the group names, then once more for each group, with FlagColumn and
 * OptionLines rendering one option at a time.
 */
#include "HelpLayout.h"

#include "CommandLine.h"

#include <algorithm>
#include <vector>

namespace
{
/// Where an option's description starts: the flag column and the blanks around it.
constexpr size_t DescriptionColumn = 23;

std::string FlagColumn(const CLI::Option& option)
{
    std::string flag;
    for (const std::string& name : option.get_lnames())
        flag += (flag.empty() ? "--" : ", --") + name;
    // Short names come after the long ones, so an option with both reads "--help, -h"; the comma
    // is left out only when no name came before.
    for (const std::string& name : option.get_snames())
        flag += (flag.empty() ? "-" : ", -") + name;
    if (TakesValue(option))
        flag += " " + option.get_type_name();
    return flag;
}

// Two blanks and a flag of 20 characters make 22, which leaves one blank before the description; a
// flag of 21 reaches 23 and breaks the line.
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
    // Groups keep the order in which their first option was declared. A positional shows in the
    // usage line alone, by its type name.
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
