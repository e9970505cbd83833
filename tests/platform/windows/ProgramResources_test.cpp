// What the Windows programs tell the system about themselves, read back from
// the built files: the manifest (the Windows versions they are made for,
// per-monitor DPI awareness for the window, the rights they ask for) and
// the version resource that Explorer's properties and the installed
// programs' list show.
#include <gtest/gtest.h>

#include "WindowsTestSupport.h"

#include <juce_core/juce_core.h>

#include <windows.h>

namespace
{
// Windows 10 and Windows 11 share this id.
constexpr const char* kWindows10And11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";

// One built program and what its resources should say. The window flag selects the DPI
// expectations and also the name of the test instance.
struct Program
{
    const char* file;
    const char* description;
    const char* name;
    bool window;
};

// GoogleTest finds this overload through the argument's namespace and uses it in its output.
// Without it, a parameter would be printed as raw bytes.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {
    { VARNOK_WINDOW_PROGRAM, "Varnok Firmware Updater", "VarnokFirmwareUpdater", true },
    { VARNOK_UPDATE_PROGRAM, "Varnok Firmware Updater for the command line", "varnok-update", false },
};

/** The first element of that name anywhere below (namespaces are the
    elements' own xmlns attributes, prefixes are not used). */
const juce::XmlElement* find(const juce::XmlElement& from, const juce::String& name)
{
    // The starting element itself can match. Otherwise the search goes depth first and returns the
    // first hit in document order, as a pointer into the caller's tree, valid only while that
    // document lives.
    if (from.hasTagName(name))
        return &from;
    for (auto* child : from.getChildIterator())
        if (auto* found = find(*child, name))
            return found;
    return nullptr;
}

// A missing element becomes a readable text, so a comparison fails with a clear message and no
// null pointer is followed.
juce::String textOf(const juce::XmlElement* element)
{
    return element != nullptr ? element->getAllSubText().trim() : juce::String("(missing)");
}

class ProgramResourcesTest : public ::testing::TestWithParam<Program>
{
};

TEST_P(ProgramResourcesTest, ManifestDeclaresTheSystemsTheRightsAndTheScaling)
{
    // The resources are read from the file on disk; the program itself is not started.
    const auto resources = wintest::resourcesOf(wintest::windowsPath(GetParam().file));
    ASSERT_TRUE(resources.readable) << GetParam().file;
    ASSERT_EQ(resources.manifests.size(), 1u) << "one manifest, or the system picks one";
    const auto xml = juce::XmlDocument::parse(juce::String::fromUTF8(resources.manifests[0].c_str()));
    ASSERT_NE(xml, nullptr) << resources.manifests[0];
    EXPECT_TRUE(xml->hasTagName("assembly"));
    EXPECT_EQ(xml->getStringAttribute("xmlns"), "urn:schemas-microsoft-com:asm.v1");

    const auto* level = find(*xml, "requestedExecutionLevel");
    ASSERT_NE(level, nullptr) << resources.manifests[0];
    EXPECT_EQ(level->getStringAttribute("level"), "asInvoker") << "a program of ours asks for no administrator";
    EXPECT_EQ(level->getStringAttribute("uiAccess"), "false");

    const auto* compatibility = find(*xml, "compatibility");
    ASSERT_NE(compatibility, nullptr);
    EXPECT_EQ(compatibility->getStringAttribute("xmlns"), "urn:schemas-microsoft-com:compatibility.v1");
    // Collects each listed system and compares the whole list, so an extra entry fails the test
    // just as a missing one does.
    juce::StringArray systems;
    for (auto* os : find(*compatibility, "application")->getChildWithTagNameIterator("supportedOS"))
        systems.add(os->getStringAttribute("Id"));
    EXPECT_EQ(systems, juce::StringArray(kWindows10And11));

    const auto* awareness = find(*xml, "dpiAwareness");
    const auto* aware = find(*xml, "dpiAware");
    if (GetParam().window)
    {
        EXPECT_EQ(textOf(awareness), "PerMonitorV2, PerMonitor");
        EXPECT_EQ(textOf(aware), "true/pm") << "what systems before Windows 10 1607 read";
        // The text checks above tolerate a null element, but the next line follows the pointer.
        ASSERT_NE(awareness, nullptr);
        EXPECT_EQ(awareness->getStringAttribute("xmlns"), "http://schemas.microsoft.com/SMI/2016/WindowsSettings");
    }
    else
    {
        EXPECT_EQ(awareness, nullptr) << "a console program draws no window";
    }

    // The system's own reading of it: an activation context is made from it.
    ACTCTXW context{};
    // Windows uses the size field to recognise the structure's layout, so it must be set before
    // the call.
    context.cbSize = sizeof context;
    // The structure stores only a pointer to the characters, so the string needs a name and has to
    // live until the call returns.
    const std::wstring file = wintest::windowsPath(GetParam().file);
    context.lpSource = file.c_str();
    // The resource name is looked at only when this flag is set. The name is the number 1, the id
    // under which an executable carries its manifest.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpResourceName = MAKEINTRESOURCEW(1);
    // Failure is reported as INVALID_HANDLE_VALUE and not as null, so a null check would miss it.
    HANDLE made = ::CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "the system refuses the manifest: " << ::GetLastError();
    if (made != INVALID_HANDLE_VALUE)
        ::ReleaseActCtx(made);
}

TEST_P(ProgramResourcesTest, VersionResourceNamesTheMakerTheProductAndTheVersion)
{
    const auto resources = wintest::resourcesOf(wintest::windowsPath(GetParam().file));
    ASSERT_TRUE(resources.readable) << GetParam().file;
    EXPECT_EQ(resources.fileVersion, VARNOK_PROJECT_VERSION);
    // The file version, the product version and the separate version field above are compared with
    // the same build definition, so they cannot drift apart unnoticed.
    const std::pair<const char*, std::string> expected[] = {
        { "CompanyName", "Varnok" },
        { "ProductName", "Varnok Firmware Updater" },
        { "FileDescription", GetParam().description },
        { "LegalCopyright", "Copyright Varnok" },
        { "FileVersion", VARNOK_PROJECT_VERSION },
        { "ProductVersion", VARNOK_PROJECT_VERSION },
        { "InternalName", GetParam().name },
        { "OriginalFilename", std::string(GetParam().name) + ".exe" },
    };
    // Uses a check that does not stop the test, so one run lists each entry that differs, by name.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(resources.text(name), value) << name;
}

// Instance names must be unique within the suite. The flag yields just two, so a third program
// would need another way of naming.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramResourcesTest, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.window ? "Window" : "CommandLine"); });
} // namespace
