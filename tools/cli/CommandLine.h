#pragma once

// What the simulator's and the recorder's command lines share on top of CLI11: every
// problem reported as one line in the program's own words, and values read by the
// program's own rules (ValueRules). Their --help is laid out by HelpLayout.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

/// A command line the program refuses, with the one-line reason it prints.
class UsageError : public CLI::ParseError
{
public:
    explicit UsageError(const std::string& reason)
        : CLI::ParseError("UsageError", reason, CLI::ExitCodes::ValidationError)
    {
    }
};

/// Reads a value's text by the program's rules: false when the text is no such value,
/// otherwise true, with the text rewritten where needed into the plain form CLI11 converts
/// to the option's type (a decimal number, an enumeration's number).
using ValueRule = std::function<bool(std::string& text)>;

/// Gives `option` its rule: a value the rule refuses ends the parse with
/// "bad value 'VALUE' for --option: expected WHAT".
CLI::Option* Expect(CLI::Option* option, const std::string& what, ValueRule rule);

/// True for an option that is given a value, false for a flag.
bool TakesValue(const CLI::Option& option);

/// How the words of a command line are told apart. In the getopt style "--" ends the
/// options (whatever follows is no option) and a long option may be given by a start of its
/// name that no other long option shares; otherwise every option is named in full and "--"
/// is an unknown option like any other word that starts with a dash.
enum class OptionStyle
{
    Getopt,
    Exact
};

/// Parses argv[1..] with the options declared in `app`, each option's value given either
/// as the next argument or after an equals sign. Throws UsageError for the first fault in
/// the order of the words: an unknown option, a value on a flag, a missing value, or a
/// value an option's rule refuses; then for a stray word.
void ParseCommandLine(CLI::App& app, int argc, const char* const* argv, OptionStyle style);
