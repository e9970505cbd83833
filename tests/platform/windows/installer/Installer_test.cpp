// The installer as a machine meets it, under Wine: an older version installed
// silently, this version installed over it (one entry in the installed
// programs' list, the new files and nothing else), what the entry says, the
// Start-menu shortcut, the program started from where it was installed, and
// the silent uninstall that leaves no file and no key of ours. And what the
// installer asks of the system: administrator rights.
#include <gtest/gtest.h>

#include "../WindowsTestSupport.h"

#include <juce_core/juce_core.h>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{
// Relative to HKEY_LOCAL_MACHINE: openKey and the cleanup in SetUp both add this to that root,
// once for each registry view they need.
constexpr const wchar_t* kUninstallRoot = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const wchar_t* kEntry = L"VarnokFirmwareUpdater";
// One text with four uses: the DisplayName of the entry, the folder under Program Files, the
// shortcut's file name and the title windowOf looks for. A change here must match the installer
// and the program.
constexpr const wchar_t* kName = L"Varnok Firmware Updater";
constexpr unsigned kInstallLimitMs = 120000;

std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    // Starts as null so that freeing it is valid on failure too; SHGetKnownFolderPath wants its
    // buffer freed whether or not it succeeded. A failure gives an empty string.
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)))
        out = path;
    ::CoTaskMemFree(path);
    return out;
}

// Spelled as filesBelow returns them, relative and with backslashes. The tests compare whole sets,
// so a file added to or dropped from the installer has to be changed here as well.
const std::set<std::wstring> installedFiles = {
    L"Uninstall.exe", L"VarnokFirmwareUpdater.exe", L"varnok-update.exe",
    L"licences\\LICENSE-Lato-OFL-1.1.txt", L"licences\\LICENSE-Roboto-Apache-2.0.txt",
};
// Where a user may have put an older version instead of Program Files.
constexpr const wchar_t* kChosenFolder = L"C:\\Varnok Updater";

std::wstring installFolder() { return knownFolder(FOLDERID_ProgramFiles) + L"\\" + kName; }
// The Start menu shared by all users, not that of the account running the test.
std::wstring shortcutFile() { return knownFolder(FOLDERID_CommonPrograms) + L"\\" + kName + L".lnk"; }

/** A key of HKLM in the system's 64-bit or 32-bit view; null when absent. */
HKEY openKey(const std::wstring& path, REGSAM view)
{
    // The caller closes a key that is not null. Null stands for every failure to open, a refused
    // access as well as an absent key.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Only the member that fits the type is filled: text for REG_SZ and REG_EXPAND_SZ, number for
// REG_DWORD. Other types keep just their type.
struct Value
{
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
};

// Lists the values by index until the system reports no more. The key stays open and remains the
// caller's to close.
std::vector<std::pair<std::wstring, Value>> valuesOf(HKEY key)
{
    std::vector<std::pair<std::wstring, Value>> out;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        // The first call passes no data buffer and only learns the size in bytes; the second one
        // fetches the data.
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        // Registry strings need not be stored with their terminator. The extra zeroed character
        // ends them: "Varnok" stored as 12 bytes gets a 14-byte buffer whose last two bytes stay
        // zero.
        std::vector<std::uint8_t> data(size + sizeof(wchar_t), 0);
        // The first call replaced the capacity with the length of the name, for instance 11 for
        // DisplayName, which would leave the second call no room for the terminator.
        nameLength = 256;
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        Value v;
        v.type = type;
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            v.text = reinterpret_cast<const wchar_t*>(data.data());
        else if (type == REG_DWORD)
            std::memcpy(&v.number, data.data(), sizeof v.number);
        out.emplace_back(name, v);
    }
    return out;
}

/** The installed programs' entries of this product, in both views: the key
    names of those named after it or showing its name. */
std::vector<std::wstring> entriesOfOurs()
{
    // A product registered in both views is found twice, which is how a stray second entry shows
    // up in the count the tests compare with 1.
    std::vector<std::wstring> found;
    for (REGSAM view : { KEY_WOW64_64KEY, KEY_WOW64_32KEY })
    {
        HKEY root = openKey(kUninstallRoot, view);
        if (root == nullptr)
            continue;
        for (DWORD i = 0;; ++i)
        {
            // Key names have at most 255 characters, so 256 holds each of them with its
            // terminator.
            wchar_t name[256];
            DWORD length = 256;
            if (::RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY entry = openKey(std::wstring(kUninstallRoot) + L"\\" + name, view);
            // The key name alone is enough, so an entry that cannot be opened still counts as
            // ours.
            bool ours = std::wstring(name) == kEntry;
            if (entry != nullptr)
            {
                // Catches an entry under another key name that shows our name to the user. The
                // result is accumulated, so values read after DisplayName cannot clear it.
                for (const auto& [valueName, value] : valuesOf(entry))
                    ours = ours || (valueName == L"DisplayName" && value.text == kName);
                ::RegCloseKey(entry);
            }
            // The prefix keeps the views apart: the same key name found in both gives two
            // different texts, and a failed comparison tells which view is wrong.
            if (ours)
                found.push_back(std::wstring(view == KEY_WOW64_64KEY ? L"64-bit view: " : L"32-bit view: ") + name);
        }
        ::RegCloseKey(root);
    }
    return found;
}

// Reads the 64-bit view only, and an absent key gives an empty map. Callers use [] on the result,
// so a missing value reads as REG_NONE with empty text and fails the comparison instead of
// crashing the test.
std::map<std::wstring, Value> ourEntry()
{
    std::map<std::wstring, Value> out;
    if (HKEY key = openKey(std::wstring(kUninstallRoot) + L"\\" + kEntry, KEY_WOW64_64KEY))
    {
        for (auto& [name, value] : valuesOf(key))
            out[name] = value;
        ::RegCloseKey(key);
    }
    return out;
}

/** Every file below the folder, as paths relative to it. */
std::set<std::wstring> filesBelow(const std::wstring& folder)
{
    // A folder that is missing or cannot be read gives an empty set through the error code, not an
    // exception. Folders themselves are not listed, so an empty subfolder goes unseen here.
    std::set<std::wstring> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            out.insert(fs::relative(it->path(), folder).wstring());
    return out;
}

std::string contentsOf(const fs::path& file)
{
    // Opened at its end, so that tellg gives the size; the read then starts again from the
    // beginning.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0u, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A missing or unreadable file gives the same empty string as an empty one. Whoever compares
    // two files must first check that one is not empty, or two failures would pass as equal.
    return in ? bytes : std::string();
}

// True for files and folders alike.
bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Shortcut
{
    // Set once the link file was loaded and its target asked for with success; while it is false
    // the other members say nothing about the shortcut.
    bool read = false;
    std::wstring target, workingFolder;
};

// Needs COM initialised on the calling thread, which SetUp does. The shell link object is asked
// for its IPersistFile side to load the file, and both interfaces are released before returning.
Shortcut readShortcut(const std::wstring& file)
{
    Shortcut out;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return out;
    IPersistFile* persisted = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted))))
    {
        if (SUCCEEDED(persisted->Load(file.c_str(), STGM_READ)))
        {
            wchar_t text[MAX_PATH] = {};
            out.read = SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0));
            out.target = text;
            // The buffer is used twice: emptied here, it cannot pass the target off as the working
            // folder if the next call fails.
            text[0] = 0;
            link->GetWorkingDirectory(text, MAX_PATH);
            out.workingFolder = text;
        }
        persisted->Release();
    }
    link->Release();
    return out;
}

// For comparing paths, whose case Windows ignores; the system may report a path in another
// spelling than the one it was given.
std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(::towlower(c)); });
    return text;
}

/** The program's main window, once it shows one. */
HWND windowOf(DWORD processId)
{
    // The callback of EnumWindows is a plain function pointer and can capture nothing, so what to
    // look for and what was found travel through its LPARAM.
    struct Search
    {
        DWORD process;
        HWND found;
    } search{ processId, nullptr };
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t title[128] = {};
            ::GetWindowTextW(window, title, 128);
            // All three must hold: a process can own hidden helper windows, and another process
            // may show a window with the same title.
            if (owner == s.process && ::IsWindowVisible(window) && std::wstring(title) == kName)
            {
                s.found = window;
                // Ends the enumeration at the first match. EnumWindows itself then returns FALSE,
                // which is no error here.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

/** Prints how long each part took, for the stage's output. */
class PhaseClock
{
public:
    // Measures from the previous call, or from the construction of the clock for the first one, so
    // each call belongs right after the part it names.
    void said(const char* what)
    {
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "installer: %s took %.1f s\n", what,
                     std::chrono::duration<double>(now - last).count());
        last = now;
    }

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

// The tests work on one registry key, fixed folders and one shortcut of the machine. They must not
// run at the same time in one prefix; the cleanup in SetUp lets each start without an
// installation.
class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(VARNOK_OLDER_VERSION).empty())
            GTEST_SKIP() << "needs the older installer: configure with VARNOK_WINDOWS_OLDER_VERSION";
        // Applies to every test of the fixture, also to the one that only reads the resources of
        // the current installer.
        if (!exists(installer) || !exists(olderInstaller))
            GTEST_SKIP() << "needs the packages: windows_package (scripts/windows-env.sh) makes them";
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // What an interrupted earlier run left in this prefix goes first.
        if (exists(installFolder()) || exists(kChosenFolder) || !entriesOfOurs().empty())
        {
            std::fprintf(stderr, "removing an installation left by an earlier run\n");
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallRoot) + L"\\" + kEntry).c_str(),
                              KEY_WOW64_64KEY, 0);
            // An interrupted run may have left any part of an installation, so a part that is not
            // there must not stop the removal of the others.
            std::error_code ignored;
            fs::remove_all(installFolder(), ignored);
            fs::remove_all(kChosenFolder, ignored);
            fs::remove(shortcutFile(), ignored);
        }
    }

    void TearDown() override { ::CoUninitialize(); }

    /** Runs an installer silently, into the given folder if one is given. */
    static unsigned install(const std::wstring& setup, const std::wstring& into = {})
    {
        // /D= comes last and is not quoted, spaces and all.
        const auto result = wintest::runProcess(L"\"" + setup + L"\" /S" + (into.empty() ? L"" : L" /D=" + into),
                                                kInstallLimitMs);
        // The output of the installer is shown only when it failed; the exit code goes to the
        // caller, which asserts on it.
        if (result.exitCode != 0)
            std::fprintf(stderr, "%s\n", result.output.c_str());
        return result.exitCode;
    }

    const std::wstring installer = wintest::windowsPath(VARNOK_INSTALLER);
    const std::wstring olderInstaller = wintest::windowsPath(VARNOK_OLDER_INSTALLER);
    // The folder of the programs as they went into the package, against which the installed ones
    // are compared.
    const std::wstring packaged = wintest::windowsPath(VARNOK_PACKAGED_PROGRAMS);
};

// The blocks build on each other: the upgrade needs the older version in place, and the uninstall
// needs the upgraded entry. Steps the rest cannot do without are therefore asserted, the others
// only expected.
TEST_F(InstallerTest, InstallsOverAnOlderVersionRegistersStartsAndUninstallsWithoutATrace)
{
    const std::wstring folder = installFolder();
    const std::wstring program = folder + L"\\VarnokFirmwareUpdater.exe";
    const std::wstring uninstaller = folder + L"\\Uninstall.exe";

    PhaseClock clock;
    // The older version, as a machine has it before the upgrade.
    ASSERT_EQ(install(olderInstaller), 0u) << "the older installer failed";
    clock.said("installing the older version");
    ASSERT_EQ(entriesOfOurs().size(), 1u);
    // The count above also accepts an entry under another key or in the 32-bit view; this one must
    // be under our key in the 64-bit view, or the text comes back empty.
    EXPECT_EQ(wintest::narrow(ourEntry()[L"DisplayVersion"].text), VARNOK_OLDER_VERSION);
    EXPECT_EQ(wintest::resourcesOf(program).fileVersion, VARNOK_OLDER_VERSION);

    // This version over it.
    ASSERT_EQ(install(installer), 0u) << "the installer failed";
    clock.said("the upgrade");
    {
        SCOPED_TRACE("after the upgrade");
        const auto entries = entriesOfOurs();
        ASSERT_EQ(entries.size(), 1u) << "one entry in the installed programs' list, not "
                                      << entries.size();
        EXPECT_EQ(entries[0], std::wstring(L"64-bit view: ") + kEntry);

        // Exactly the new files: the programs as packed (signed), byte for byte.
        const auto files = filesBelow(folder);
        EXPECT_EQ(files, installedFiles);
        for (const auto* name : { L"VarnokFirmwareUpdater.exe", L"varnok-update.exe" })
        {
            const auto installed = contentsOf(fs::path(folder) / name);
            // Checked first because contentsOf returns an empty string for a file it cannot read.
            EXPECT_FALSE(installed.empty()) << wintest::narrow(name);
            // Compared inside EXPECT_TRUE so that a difference does not print two whole
            // executables.
            EXPECT_TRUE(installed == contentsOf(fs::path(packaged) / name))
                << wintest::narrow(name) << " is not the packed program";
            EXPECT_EQ(wintest::resourcesOf(folder + L"\\" + name).fileVersion, VARNOK_PROJECT_VERSION)
                << wintest::narrow(name);
        }
        // Added up from the files really found, uninstaller and licences included, for the
        // comparison with EstimatedSize below.
        std::uintmax_t bytes = 0;
        for (const auto& f : files)
            bytes += fs::file_size(fs::path(folder) / f);

        // What the installed programs' list shows and runs.
        auto entry = ourEntry();
        // Compared to the letter, quotes included: the paths contain spaces, and without quotes
        // the command would be split at them. The ",0" after the program picks its first icon.
        const std::pair<const wchar_t*, std::wstring> texts[] = {
            { L"DisplayName", kName },
            { L"DisplayVersion", wintest::widen(VARNOK_PROJECT_VERSION) },
            { L"Publisher", L"Varnok" },
            { L"DisplayIcon", program + L",0" },
            { L"InstallLocation", folder },
            { L"UninstallString", L"\"" + uninstaller + L"\"" },
            { L"QuietUninstallString", L"\"" + uninstaller + L"\" /S" },
        };
        for (const auto& [name, expected] : texts)
        {
            // The type is checked apart from the text, since valuesOf fills the text for
            // REG_EXPAND_SZ too.
            EXPECT_EQ(entry[name].type, static_cast<DWORD>(REG_SZ)) << wintest::narrow(name);
            EXPECT_EQ(entry[name].text, expected) << wintest::narrow(name);
        }
        // Set to 1, these take the Change and Repair choices out of the installed programs' list.
        const std::pair<const wchar_t*, DWORD> numbers[] = { { L"NoModify", 1 }, { L"NoRepair", 1 } };
        for (const auto& [name, expected] : numbers)
        {
            EXPECT_EQ(entry[name].type, static_cast<DWORD>(REG_DWORD)) << wintest::narrow(name);
            EXPECT_EQ(entry[name].number, expected) << wintest::narrow(name);
        }
        // In kilobytes: what the files take, give or take the rounding.
        EXPECT_EQ(entry[L"EstimatedSize"].type, static_cast<DWORD>(REG_DWORD));
        // One kilobyte of tolerance per file, as each may have been rounded on its own. With the
        // five expected files and 10,240,000 bytes, which are 10,000 KB, values from 9,995 to
        // 10,005 pass.
        EXPECT_NEAR(static_cast<double>(entry[L"EstimatedSize"].number), static_cast<double>(bytes) / 1024.0,
                    static_cast<double>(files.size()));

        // The Start-menu entry starts the program in its own folder.
        const auto shortcut = readShortcut(shortcutFile());
        ASSERT_TRUE(shortcut.read) << "no Start-menu shortcut at " << wintest::narrow(shortcutFile());
        EXPECT_EQ(lower(shortcut.target), lower(program));
        EXPECT_EQ(lower(shortcut.workingFolder), lower(folder));
        clock.said("checking the files, the entry and the shortcut");
    }

    {
        SCOPED_TRACE("started from where it was installed");
        const auto version = wintest::runProcess(L"\"" + folder + L"\\varnok-update.exe\" --version", 60000);
        EXPECT_EQ(version.exitCode, 0u);
        EXPECT_EQ(version.output, std::string("varnok-update ") + VARNOK_PROJECT_VERSION + "\r\n");

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // A named string, because CreateProcessW may write into its command line and must not be
        // given a constant. The quotes keep the spaces in the path from splitting it.
        std::wstring line = L"\"" + program + L"\"";
        ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                     &startup, &process));
        HWND window = nullptr;
        // Only expected, not asserted: leaving the test here would keep the program running and
        // its handles open.
        EXPECT_TRUE(wintest::waitFor([&] { return (window = windowOf(process.dwProcessId)) != nullptr; }))
            << "the installed program showed no window";
        wchar_t image[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        // Shows that the process runs from the installed file and not from another copy of the
        // program.
        EXPECT_TRUE(::QueryFullProcessImageNameW(process.hProcess, 0, image, &length));
        EXPECT_EQ(lower(image), lower(program));
        // Posted as if the user had closed the window; a sent message would make the test wait for
        // the program to handle it.
        if (window != nullptr)
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        const bool ended = ::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "the program did not end when its window was closed";
        // A program still running would keep its file in use, and the uninstall below could not
        // remove the folder.
        if (!ended)
            ::TerminateProcess(process.hProcess, 1);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        clock.said("the programs started from their installed place");
    }

    {
        SCOPED_TRACE("the silent uninstall, as the installed programs' list runs it");
        // The command is taken from the registry and not put together here, so that what gets
        // tested is what the system would run. It is read first because the uninstall deletes the
        // entry.
        const auto quiet = ourEntry()[L"QuietUninstallString"].text;
        ASSERT_FALSE(quiet.empty());
        // The uninstaller goes on from a copy of itself and ends later.
        EXPECT_EQ(wintest::runProcess(quiet, kInstallLimitMs).exitCode, 0u);
        EXPECT_TRUE(wintest::waitFor([&] { return !exists(folder) && entriesOfOurs().empty(); }))
            << "left behind: " << (exists(folder) ? "the program folder " : "") << entriesOfOurs().size()
            << " entries";
        EXPECT_FALSE(exists(shortcutFile())) << "the Start-menu shortcut is left";
        EXPECT_EQ(openKey(std::wstring(kUninstallRoot) + L"\\" + kEntry, KEY_WOW64_32KEY), nullptr);
        // The 32-bit Program Files folder must be empty of us too, in case one of the installers
        // put a copy there.
        EXPECT_FALSE(exists(knownFolder(FOLDERID_ProgramFilesX86) + L"\\" + kName));
        clock.said("the uninstall");
    }
}

TEST_F(InstallerTest, AnUpgradeGoesWhereTheOlderVersionWasInstalled)
{
    // The folder has a space in its name, so this also covers the unquoted /D= argument.
    ASSERT_EQ(install(olderInstaller, kChosenFolder), 0u) << "the older installer failed";
    EXPECT_EQ(ourEntry()[L"InstallLocation"].text, kChosenFolder);
    EXPECT_EQ(wintest::resourcesOf(std::wstring(kChosenFolder) + L"\\varnok-update.exe").fileVersion,
              VARNOK_OLDER_VERSION);

    // No folder is given this time: the installer has to find the chosen one from what the older
    // version left on the machine.
    ASSERT_EQ(install(installer), 0u) << "the installer failed";
    EXPECT_EQ(entriesOfOurs().size(), 1u);
    // A copy taken before the uninstall, which still needs the command from it after the checks.
    auto entry = ourEntry();
    EXPECT_EQ(wintest::narrow(entry[L"DisplayVersion"].text), VARNOK_PROJECT_VERSION);
    EXPECT_EQ(entry[L"InstallLocation"].text, kChosenFolder);
    EXPECT_EQ(filesBelow(kChosenFolder), installedFiles);
    EXPECT_EQ(wintest::resourcesOf(std::wstring(kChosenFolder) + L"\\varnok-update.exe").fileVersion,
              VARNOK_PROJECT_VERSION);
    EXPECT_FALSE(exists(installFolder())) << "a second copy went into Program Files";
    // A shortcut that cannot be read has an empty target and fails here, so its read member needs
    // no check of its own.
    EXPECT_EQ(lower(readShortcut(shortcutFile()).target), lower(std::wstring(kChosenFolder) + L"\\VarnokFirmwareUpdater.exe"));

    EXPECT_EQ(wintest::runProcess(entry[L"QuietUninstallString"].text, kInstallLimitMs).exitCode, 0u);
    EXPECT_TRUE(wintest::waitFor([&] { return !exists(kChosenFolder) && entriesOfOurs().empty(); }))
        << "the uninstall left the folder or the entry";
    EXPECT_FALSE(exists(shortcutFile()));
}

// Installs nothing: everything is read from the resources of the installer file.
TEST_F(InstallerTest, InstallerAsksForAdministratorRightsAndNamesItsMaker)
{
    const auto resources = wintest::resourcesOf(installer);
    ASSERT_TRUE(resources.readable);
    ASSERT_EQ(resources.manifests.size(), 1u);
    const auto xml = juce::XmlDocument::parse(juce::String::fromUTF8(resources.manifests[0].c_str()));
    ASSERT_NE(xml, nullptr) << resources.manifests[0];
    // Points into the parsed document, so xml has to live as long as this is used.
    const juce::XmlElement* level = nullptr;
    // A std::function, since a lambda held by auto could not call itself by name.
    std::function<void(const juce::XmlElement&)> search = [&](const juce::XmlElement& e) {
        // Drops a namespace prefix: "asmv3:requestedExecutionLevel" becomes
        // "requestedExecutionLevel", and a name without a colon stays whole.
        if (e.getTagName().fromLastOccurrenceOf(":", false, false) == "requestedExecutionLevel")
            level = &e;
        for (auto* child : e.getChildIterator())
            search(*child);
    };
    search(*xml);
    ASSERT_NE(level, nullptr) << resources.manifests[0];
    // With this level Windows asks for elevation before the installer starts; writing to Program
    // Files and HKEY_LOCAL_MACHINE depends on it.
    EXPECT_EQ(level->getStringAttribute("level"), "requireAdministrator");

    // Compared with the version this test was built for, so a package left from another version
    // fails.
    EXPECT_EQ(resources.fileVersion, VARNOK_PROJECT_VERSION);
    EXPECT_EQ(resources.text("CompanyName"), "Varnok");
    EXPECT_EQ(resources.text("ProductName"), "Varnok Firmware Updater");
    EXPECT_EQ(resources.text("ProductVersion"), VARNOK_PROJECT_VERSION);
    EXPECT_EQ(resources.text("LegalCopyright"), "Copyright Varnok");
}
} // namespace
