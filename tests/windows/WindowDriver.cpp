// Works the monitor's window from outside, as an operator would, and prints what it shows:
// the Windows stage of the tests runs the real quorvane-monitor.exe under Wine and drives
// it with this program (scripts/test-windows.sh).
//   window_driver wait TITLE SECONDS         waits for a visible top-level window
//   window_driver gone TITLE SECONDS         waits until no such window is left
//   window_driver log                        the log pane's text
//   window_driver status                     the status bar's text
//   window_driver rect                       the main window's X Y WIDTH HEIGHT
//   window_driver menu M I                   chooses a menu command by its mnemonics, as Alt+M, I
//                                            does (Wine keeps another program's menus out of reach)
//   window_driver key F1|ALT-F4              presses an accelerator key
//   window_driver connect ADDRESS PORT       fills the connect dialog and presses OK
//   window_driver texts TITLE                every text of a dialog, one per line
//   window_driver ok TITLE                   presses a dialog's OK button
//   window_driver close                      closes the main window as its close box does
//   window_driver tree                       every visible window: class, text and menu (for diagnosis)
// Exit status 0 when done, 1 with a line on standard error otherwise.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const wchar_t MainTitle[] = L"Quorvane Monitor";

std::wstring Widen(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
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
} // namespace

int main(int argc, char** argv)
{
    // Lines end in LF, as the shell on the other side of the test reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return Fail("usage: window_driver COMMAND [ARGUMENTS]");
    const std::string command = argv[1];
    auto argument = [&](int index) { return index < argc ? Widen(argv[index]) : std::wstring(); };

    if (command == "wait" || command == "gone")
    {
        const double seconds = argc > 3 ? std::atof(argv[3]) : 30;
        const bool wanted = command == "wait";
        auto present = [](const std::wstring& title) { return FindTopLevel(title) != nullptr; };
        auto absent = [](const std::wstring& title) { return FindTopLevel(title) == nullptr; };
        if (!WaitUntil(wanted ? +present : +absent, argument(2), seconds))
            return Fail(std::string("time-out waiting for the window ") + (wanted ? "" : "to go: ") + argv[2]);
        return 0;
    }
    if (command == "texts" || command == "ok")
    {
        HWND dialog = FindTopLevel(argument(2));
        if (dialog == nullptr)
            return Fail(std::string("no window ") + argv[2]);
        if (command == "ok")
            return PressButton(dialog, L"OK") || PostMessageW(dialog, WM_COMMAND, IDOK, 0) ? 0 : Fail("no OK button");
        for (HWND child : Descendants(dialog))
            if (IsWindowVisible(child) && ClassOf(child) != L"Button" && !TextOf(child).empty())
                Print(TextOf(child));
        return 0;
    }
    if (command == "connect")
    {
        HWND dialog = nullptr;
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while ((dialog = FindConnectDialog()) == nullptr && GetTickCount64() < deadline)
            Sleep(50);
        if (dialog == nullptr)
            return Fail("the connect dialog did not open");
        const std::vector<HWND> fields = DescendantsOfClass(dialog, L"Edit");
        SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argument(2).c_str()));
        SendMessageW(fields[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argument(3).c_str()));
        return PressButton(dialog, L"OK") ? 0 : Fail("the connect dialog has no OK button");
    }

    if (command == "tree")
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

    HWND frame = FindTopLevel(MainTitle);
    if (frame == nullptr)
        return Fail("the monitor's window is not open");
    if (command == "log")
    {
        for (HWND edit : DescendantsOfClass(frame, L"Edit"))
            if (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE)
            {
                Print(TextOf(edit));
                return 0;
            }
        return Fail("no log pane");
    }
    if (command == "status")
    {
        // A status bar's window text is that of its first field.
        for (HWND bar : DescendantsOfClass(frame, STATUSCLASSNAMEW))
        {
            Print(TextOf(bar));
            return 0;
        }
        return Fail("no status bar");
    }
    if (command == "rect")
    {
        RECT rect{};
        GetWindowRect(frame, &rect);
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return 0;
    }
    if (command == "menu")
    {
        if (argc < 4)
            return Fail("usage: window_driver menu MENU-LETTER ITEM-LETTER");
        // Alt+letter opens the menu whose title has that mnemonic; once its popup shows, the
        // item's letter chooses it in the menu's own loop.
        const wchar_t menuLetter = static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(argv[2][0])));
        const wchar_t itemLetter = static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(argv[3][0])));
        PostMessageW(frame, WM_SYSCOMMAND, SC_KEYMENU, menuLetter);
        HWND popup = nullptr;
        const ULONGLONG deadline = GetTickCount64() + 5000;
        while ((popup = FindWindowW(L"#32768", nullptr)) == nullptr || !IsWindowVisible(popup))
        {
            if (GetTickCount64() >= deadline)
                return Fail(std::string("the menu of ") + argv[2] + " did not open");
            Sleep(20);
        }
        const UINT virtualKey = static_cast<UINT>(std::toupper(static_cast<unsigned char>(argv[3][0])));
        PostMessageW(popup, WM_KEYDOWN, virtualKey, 1);
        PostMessageW(popup, WM_CHAR, itemLetter, 1);
        PostMessageW(popup, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
        return 0;
    }
    if (command == "key")
    {
        const std::string key = argc > 2 ? argv[2] : "";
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
    if (command == "close")
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        return 0;
    }
    return Fail("unknown command " + command);
}
