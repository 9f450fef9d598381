#include "DumpReading.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace
{
/// The words up to "$end", joined by blanks.
std::string Section(std::istringstream& words)
{
    std::string text;
    for (std::string word; words >> word && word != "$end";)
        text += (text.empty() ? "" : " ") + word;
    return text;
}
} // namespace

Dump ReadDump(const std::string& text)
{
    Dump dump;
    std::istringstream words(text);
    std::map<std::string, std::string> names; // identifier code -> signal name
    std::vector<std::string> scopes;
    bool inDumpvars = false;
    bool afterDumpvars = false;
    long long time = 0;
    bool timed = false;           // a time has been named
    std::set<std::string> valued; // the signals given a value at `time`
    auto value = [&](char bit, const std::string& code)
    {
        const auto named = names.find(code);
        if (named == names.end())
        {
            dump.Problem = "a value of the undeclared signal " + code;
            return;
        }
        if (!valued.insert(named->second).second)
        {
            dump.Problem = "a second value of " + named->second + " at time " + std::to_string(time);
            return;
        }
        if (inDumpvars || !afterDumpvars)
            dump.Initial[named->second] = bit;
        else
            dump.Changes.push_back({time, named->second, bit});
    };
    for (std::string word; dump.Problem.empty() && words >> word;)
    {
        if (word == "$date")
            dump.Date = Section(words);
        else if (word == "$comment")
            dump.Comments.push_back(Section(words));
        else if (word == "$version")
            Section(words);
        else if (word == "$timescale")
        {
            dump.Timescale = Section(words);
            dump.Timescale.erase(std::remove(dump.Timescale.begin(), dump.Timescale.end(), ' '), dump.Timescale.end());
        }
        else if (word == "$scope")
        {
            std::istringstream scope(Section(words));
            std::string type, name;
            scope >> type >> name;
            scopes.push_back(name);
            dump.Scopes.push_back(name);
        }
        else if (word == "$upscope")
        {
            Section(words);
            if (!scopes.empty())
                scopes.pop_back();
        }
        else if (word == "$var")
        {
            std::istringstream var(Section(words));
            std::string type, size, code, name, part;
            var >> type >> size >> code >> name;
            while (var >> part)
                name += part; // a bit select written apart: "in [3]"
            names[code] = name;
            dump.Signals.push_back(name);
            dump.ScopeOf[name] = scopes.empty() ? "" : scopes.back();
        }
        else if (word == "$enddefinitions")
            Section(words);
        else if (word == "$dumpvars")
            inDumpvars = true;
        else if (word == "$end")
        {
            if (inDumpvars)
                afterDumpvars = true;
            inDumpvars = false;
        }
        else if (word[0] == '#')
        {
            const long long next = std::stoll(word.substr(1));
            if (timed && next <= time)
            {
                dump.Problem = "time " + word + " after time #" + std::to_string(time);
                break;
            }
            timed = true;
            time = next;
            valued.clear();
            if (time > 0)
                afterDumpvars = true;
            dump.EndTime = std::max(dump.EndTime, time);
        }
        else if ((word[0] == '0' || word[0] == '1') && word.size() > 1)
            value(word[0], word.substr(1));
        else
            dump.Problem = "an unexpected word " + word;
    }
    return dump;
}

std::map<std::string, SignalSummary> SummaryOf(const Dump& dump)
{
    std::map<std::string, SignalSummary> summary;
    for (const auto& [signal, initial] : dump.Initial)
        summary[signal].Last = initial;
    for (const DumpChange& change : dump.Changes)
    {
        SignalSummary& signal = summary[change.Signal];
        if (change.Value != signal.Last)
            ++signal.Changes;
        signal.Last = change.Value;
    }
    return summary;
}
