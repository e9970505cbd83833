#include "WindowsTestSupport.h"

#include "support/MessageLoop.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace wintest
{
namespace
{
std::wstring wide(const std::string& text)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

constexpr std::uintptr_t kNoConnection = ~std::uintptr_t(0);
} // namespace

bool makeFolderOpenToEverybody(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{ sizeof attributes, sd, FALSE };
    const bool made = ::CreateDirectoryW(wide(path).c_str(), &attributes) != FALSE;
    ::LocalFree(sd);
    return made;
}

std::string accessListOf(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd)
        != ERROR_SUCCESS)
        return "(unreadable)";
    LPSTR text = nullptr;
    std::string out = "(unconvertible)";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    {
        out = text;
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return out;
}

namespace
{
/** Whether a link made here is then seen as one: a reparse point. */
bool systemKeepsLinks()
{
    static const bool kept = [] {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH)
            return false;
        const std::wstring base = std::wstring(temp) + L"varnok-link-probe-" + std::to_wstring(::GetCurrentProcessId());
        const std::wstring target = base + L"-target", link = base + L"-link";
        if (!::CreateDirectoryW(target.c_str(), nullptr))
            return false;
        bool seen = false;
        if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        {
            const DWORD attributes = ::GetFileAttributesW(link.c_str());
            seen = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            ::RemoveDirectoryW(link.c_str());
        }
        ::RemoveDirectoryW(target.c_str());
        return seen;
    }();
    return kept;
}
} // namespace

bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (!systemKeepsLinks())
        return false;
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
           != 0;
}

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (!systemKeepsLinks())
        return false;
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
           != 0;
}

unsigned anotherRunningProcessId()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    unsigned found = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId())
            found = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    return found;
}

HidBus::HidBus() : connection(kNoConnection)
{
    const char* port = std::getenv("VARNOK_HIDBUS_PORT");
    if (port == nullptr)
        return;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::closesocket(s);
        return;
    }
    connection = static_cast<std::uintptr_t>(s);
}

HidBus::~HidBus()
{
    if (available())
        ::closesocket(static_cast<SOCKET>(connection));
}

std::string HidBus::request(const std::string& line)
{
    if (!available())
        return "error no bus";
    const std::string out = line + "\n";
    if (::send(static_cast<SOCKET>(connection), out.data(), static_cast<int>(out.size()), 0)
        != static_cast<int>(out.size()))
        return "error send";
    std::string answer;
    char c = 0;
    while (::recv(static_cast<SOCKET>(connection), &c, 1, 0) == 1 && c != '\n')
        answer += c;
    return answer;
}

int HidBus::add(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t release, std::uint16_t usagePage,
                std::uint8_t inputId, std::uint8_t inputBytes, std::uint8_t outputId, std::uint8_t outputBytes)
{
    char line[128];
    std::snprintf(line, sizeof line, "add %x %x %x %x %u %u %u %u", vendorId, productId, release, usagePage,
                  inputId, inputBytes, outputId, outputBytes);
    const std::string answer = request(line);
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}

bool HidBus::remove(int device) { return request("remove " + std::to_string(device)) == "ok"; }

std::vector<std::uint8_t> HidBus::written(int device, std::size_t length)
{
    const std::string answer = request("written " + std::to_string(device) + " " + std::to_string(length));
    std::vector<std::uint8_t> bytes;
    if (answer.rfind("ok ", 0) != 0)
        return bytes;
    for (std::size_t i = 3; i + 1 < answer.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(answer.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

bool HidBus::send(int device, const std::vector<std::uint8_t>& report)
{
    return request("send " + std::to_string(device) + " " + hex(report)) == "ok";
}

bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::generousWaitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace wintest
