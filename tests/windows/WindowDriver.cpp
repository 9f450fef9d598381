// Works the monitor's window from outside, as an operator would, and prints what it shows:
// the Windows stage of the tests runs the real quorvane-monitor.exe under Wine and drives
// it with this program (scripts/test-windows.sh).
//   window_driver COMMAND [ARGUMENTS]
// The commands are the rows of the table Commands below; `window_driver help` prints them.
// Exit status 0 when done, 1 with a line on standard error otherwise.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const wchar_t MainTitle[] = L"Quorvane Monitor";

std::wstring Widen(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

void Print(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    // The log pane's CR LF line ends become LF, as on the other side of the test.
    std::string lines;
    for (char c : narrow)
        if (c != '\r')
            lines += c;
    std::fputs(lines.c_str(), stdout);
    if (lines.empty() || lines.back() != '\n')
        std::fputc('\n', stdout);
}

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "window_driver: %s\n", reason.c_str());
    return 1;
}

std::wstring TextOf(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

/// A visible top-level window with exactly this title.
HWND FindTopLevel(const std::wstring& title)
{
    struct Search
    {
        std::wstring Title;
        HWND Found = nullptr;
    } search{title};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL
        {
            auto* search = reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) && TextOf(window) == search->Title)
            {
                search->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

/// Every descendant window, in the order Windows lists them (creation order among siblings).
std::vector<HWND> Descendants(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> DescendantsOfClass(HWND parent, const std::wstring& className)
{
    std::vector<HWND> found;
    for (HWND window : Descendants(parent))
        if (_wcsicmp(ClassOf(window).c_str(), className.c_str()) == 0)
            found.push_back(window);
    return found;
}

/// A menu label as the operator reads it: without the mnemonic marks and the accelerator.
std::wstring PlainLabel(std::wstring label)
{
    const size_t tab = label.find(L'\t');
    if (tab != std::wstring::npos)
        label.erase(tab);
    std::wstring plain;
    for (wchar_t c : label)
        if (c != L'&')
            plain += c;
    return plain;
}

bool WaitUntil(bool (*condition)(const std::wstring&), const std::wstring& title, double seconds)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!condition(title))
    {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
    return true;
}

/// The connect dialog: a top-level window with an OK button and two entry fields.
HWND FindConnectDialog()
{
    struct Search
    {
        HWND Found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL
        {
            if (!IsWindowVisible(window) || TextOf(window) == MainTitle)
                return TRUE;
            bool ok = false;
            for (HWND button : DescendantsOfClass(window, L"Button"))
                ok = ok || TextOf(button) == L"OK";
            if (ok && DescendantsOfClass(window, L"Edit").size() == 2)
            {
                reinterpret_cast<Search*>(data)->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

/// Presses a button as a click does: its parent gets the button's command.
bool PressButton(HWND dialog, const std::wstring& label)
{
    for (HWND button : DescendantsOfClass(dialog, L"Button"))
        if (PlainLabel(TextOf(button)) == label)
        {
            PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return true;
        }
    return false;
}

/// A command's arguments, the words after its name.
using Arguments = std::vector<std::string>;

/// A delay in seconds given as an argument, or the default when it is not given.
double SecondsOr(const Arguments& arguments, size_t index, double fallback)
{
    return index < arguments.size() ? std::atof(arguments[index].c_str()) : fallback;
}

bool Present(const std::wstring& title)
{
    return FindTopLevel(title) != nullptr;
}

bool Absent(const std::wstring& title)
{
    return FindTopLevel(title) == nullptr;
}

int Wait(HWND, const Arguments& arguments)
{
    if (!WaitUntil(Present, Widen(arguments[0]), SecondsOr(arguments, 1, 30)))
        return Fail("time-out waiting for the window " + arguments[0]);
    return 0;
}

int Gone(HWND, const Arguments& arguments)
{
    if (!WaitUntil(Absent, Widen(arguments[0]), SecondsOr(arguments, 1, 30)))
        return Fail("time-out waiting for the window to go: " + arguments[0]);
    return 0;
}

int Texts(HWND, const Arguments& arguments)
{
    HWND dialog = FindTopLevel(Widen(arguments[0]));
    if (dialog == nullptr)
        return Fail("no window " + arguments[0]);
    for (HWND child : Descendants(dialog))
        if (IsWindowVisible(child) && ClassOf(child) != L"Button" && !TextOf(child).empty())
            Print(TextOf(child));
    return 0;
}

int PressOk(HWND, const Arguments& arguments)
{
    HWND dialog = FindTopLevel(Widen(arguments[0]));
    if (dialog == nullptr)
        return Fail("no window " + arguments[0]);
    return PressButton(dialog, L"OK") || PostMessageW(dialog, WM_COMMAND, IDOK, 0) ? 0 : Fail("no OK button");
}

int Connect(HWND, const Arguments& arguments)
{
    HWND dialog = nullptr;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while ((dialog = FindConnectDialog()) == nullptr && GetTickCount64() < deadline)
        Sleep(50);
    if (dialog == nullptr)
        return Fail("the connect dialog did not open");
    const std::vector<HWND> fields = DescendantsOfClass(dialog, L"Edit");
    SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(arguments[0]).c_str()));
    SendMessageW(fields[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(arguments[1]).c_str()));
    return PressButton(dialog, L"OK") ? 0 : Fail("the connect dialog has no OK button");
}

int Tree(HWND, const Arguments&)
{
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL
        {
            if (!IsWindowVisible(window))
                return TRUE;
            Print(L"window " + ClassOf(window) + L" \"" + TextOf(window) + L"\" menu " +
                  std::to_wstring(reinterpret_cast<uintptr_t>(GetMenu(window))));
            if (HMENU bar = GetMenu(window))
                for (int i = 0; i < GetMenuItemCount(bar); ++i)
                {
                    wchar_t text[256] = {};
                    GetMenuStringW(bar, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
                    Print(L"  menu \"" + std::wstring(text) + L"\"");
                }
            for (HWND child : Descendants(window))
                Print(L"  " + ClassOf(child) + L" \"" + TextOf(child) + L"\"");
            return TRUE;
        },
        0);
    return 0;
}

int Log(HWND frame, const Arguments&)
{
    for (HWND edit : DescendantsOfClass(frame, L"Edit"))
        if (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE)
        {
            Print(TextOf(edit));
            return 0;
        }
    return Fail("no log pane");
}

int Status(HWND frame, const Arguments&)
{
    // A status bar's window text is that of its first field.
    for (HWND bar : DescendantsOfClass(frame, STATUSCLASSNAMEW))
    {
        Print(TextOf(bar));
        return 0;
    }
    return Fail("no status bar");
}

int Rect(HWND frame, const Arguments&)
{
    RECT rect{};
    GetWindowRect(frame, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int Menu(HWND frame, const Arguments& arguments)
{
    // Alt+letter opens the menu whose title has that mnemonic; once its popup shows, the
    // item's letter chooses it in the menu's own loop.
    const unsigned char menu = static_cast<unsigned char>(arguments[0][0]);
    const unsigned char item = static_cast<unsigned char>(arguments[1][0]);
    PostMessageW(frame, WM_SYSCOMMAND, SC_KEYMENU, static_cast<wchar_t>(std::tolower(menu)));
    HWND popup = nullptr;
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while ((popup = FindWindowW(L"#32768", nullptr)) == nullptr || !IsWindowVisible(popup))
    {
        if (GetTickCount64() >= deadline)
            return Fail("the menu of " + arguments[0] + " did not open");
        Sleep(20);
    }
    const UINT virtualKey = static_cast<UINT>(std::toupper(item));
    PostMessageW(popup, WM_KEYDOWN, virtualKey, 1);
    PostMessageW(popup, WM_CHAR, static_cast<wchar_t>(std::tolower(item)), 1);
    PostMessageW(popup, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
    return 0;
}

int Key(HWND frame, const Arguments& arguments)
{
    const std::string& key = arguments[0];
    if (key == "F1")
    {
        PostMessageW(frame, WM_KEYDOWN, VK_F1, 1);
        PostMessageW(frame, WM_KEYUP, VK_F1, 1 | (1u << 30) | (1u << 31));
        return 0;
    }
    if (key == "ALT-F4")
    {
        // Bit 29: the Alt key is down.
        PostMessageW(frame, WM_SYSKEYDOWN, VK_F4, 1 | (1u << 29));
        PostMessageW(frame, WM_SYSKEYUP, VK_F4, 1 | (1u << 29) | (1u << 30) | (1u << 31));
        return 0;
    }
    return Fail("unknown key " + key);
}

/// A visible top-level window with exactly this title, found without sending a message to
/// its program: a window's title is read from the system, so a busy program does not slow the
/// search down.
bool PresentUnasked(const std::wstring& title)
{
    struct Search
    {
        std::wstring Title;
        bool Found = false;
    } search{title};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL
        {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (IsWindowVisible(window) && search->Title == text)
            {
                search->Found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

int KeyThenWait(HWND frame, const Arguments& arguments)
{
    // The clock starts just before the key is posted: the figure is how long the monitor
    // takes to get to the key behind what it is busy with, and to show the window.
    LARGE_INTEGER frequency{}, start{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (const int status = Key(frame, {arguments[0]}); status != 0)
        return status;
    const std::wstring title = Widen(arguments[1]);
    const double limit = SecondsOr(arguments, 2, 30);
    for (;;)
    {
        const bool shown = PresentUnasked(title);
        QueryPerformanceCounter(&now);
        const double seconds = static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
        if (shown)
        {
            std::printf("%.3f\n", seconds);
            return 0;
        }
        if (seconds >= limit)
            return Fail("time-out waiting for the window " + arguments[1]);
        Sleep(10);
    }
}

int Close(HWND frame, const Arguments&)
{
    PostMessageW(frame, WM_CLOSE, 0, 0);
    return 0;
}

int Help(HWND, const Arguments&);

/// What a command works on: the monitor's main window is found before it runs (and the
/// command fails when the window is not open), or the command finds what it needs itself.
enum class Needs
{
    Nothing,
    MainWindow
};

/// One command of the driver: its name, its arguments, what it works on, what it does and
/// its line in the help.
struct Command
{
    const char* Name;
    const char* Synopsis; ///< its arguments, as its usage line names them
    size_t Required;      ///< how many of them must be given
    Needs Window;
    int (*Run)(HWND frame, const Arguments& arguments); ///< frame: the main window, or null
    const char* Purpose;
};

const Command Commands[] = {
    {"wait", "TITLE [SECONDS]", 1, Needs::Nothing, Wait, "waits for a visible top-level window (30 s unless given)"},
    {"gone", "TITLE [SECONDS]", 1, Needs::Nothing, Gone, "waits until no such window is left (30 s unless given)"},
    {"log", "", 0, Needs::MainWindow, Log, "the log pane's text"},
    {"status", "", 0, Needs::MainWindow, Status, "the status bar's text"},
    {"rect", "", 0, Needs::MainWindow, Rect, "the main window's X Y WIDTH HEIGHT"},
    {"menu", "MENU-LETTER ITEM-LETTER", 2, Needs::MainWindow, Menu,
     "chooses a menu command by its mnemonics, as Alt+M, I does "
     "(Wine keeps another program's menus out of reach)"},
    {"key", "F1|ALT-F4", 1, Needs::MainWindow, Key, "presses an accelerator key"},
    {"key-then-wait", "F1|ALT-F4 TITLE [SECONDS]", 2, Needs::MainWindow, KeyThenWait,
     "presses an accelerator key and prints the seconds until the window TITLE shows (30 s unless given)"},
    {"connect", "ADDRESS PORT", 2, Needs::Nothing, Connect, "fills the connect dialog and presses OK"},
    {"texts", "TITLE", 1, Needs::Nothing, Texts, "every text of a dialog, one per line"},
    {"ok", "TITLE", 1, Needs::Nothing, PressOk, "presses a dialog's OK button"},
    {"close", "", 0, Needs::MainWindow, Close, "closes the main window as its close box does"},
    {"tree", "", 0, Needs::Nothing, Tree, "every visible window: class, text and menu (for diagnosis)"},
    {"help", "", 0, Needs::Nothing, Help, "this list"},
};

std::string Usage(const Command& command)
{
    std::string usage = std::string("window_driver ") + command.Name;
    if (*command.Synopsis != '\0')
        usage += std::string(" ") + command.Synopsis;
    return usage;
}

int Help(HWND, const Arguments&)
{
    for (const Command& command : Commands)
        std::printf("  %-45s %s\n", Usage(command).c_str(), command.Purpose);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Lines end in LF, as the shell on the other side of the test reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return Fail("usage: window_driver COMMAND [ARGUMENTS]");
    const std::string name = argv[1];
    const Arguments arguments(argv + 2, argv + argc);
    for (const Command& command : Commands)
    {
        if (name != command.Name)
            continue;
        if (arguments.size() < command.Required)
            return Fail("usage: " + Usage(command));
        HWND frame = nullptr;
        if (command.Window == Needs::MainWindow && (frame = FindTopLevel(MainTitle)) == nullptr)
            return Fail("the monitor's window is not open");
        return command.Run(frame, arguments);
    }
    return Fail("unknown command " + name);
}
