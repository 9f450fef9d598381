#pragma once

#include <CLI/CLI.hpp>

#include <string>

/// Lays out --help as the programs always have (the manual pages, the docs and
/// scripts/check-docs.sh read it so): the usage line, the app's description, each group of
/// options under its name with the flag in a column of its own and the lines of the
/// option's description beside it (broken where its text has '\n'), and the footer.
class HelpLayout : public CLI::Formatter
{
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};
