// varnok-wine-hidbus PROGRAM [ARGS...]
//
// Runs PROGRAM (Wine with a Windows test program) on a private bus of USB HID
// devices emulated in sysfs, udev and /dev, which Wine's HID bus reads like
// real hidraw devices. The Windows program plugs, unplugs and plays the
// devices through a line protocol on a local TCP port, whose number it finds
// in VARNOK_HIDBUS_PORT:
//
//   add VID PID BCD USAGE_PAGE IN_ID IN_BYTES OUT_ID OUT_BYTES   -> "ok N"
//   adddescriptor VID PID BCD HEX (the whole report descriptor)   -> "ok N"
//   remove N                                                      -> "ok"
//   announce N ACTION   (another "add" or "remove" uevent)        -> "ok"
//   forget N            (out of sysfs and /dev, unannounced)      -> "ok"
//   written N LENGTH     (what the program wrote, hex; waits 1 s)  -> "ok HEX" | "none"
//   send N HEX           (a report from the device)                -> "ok"
//
// Numbers are hexadecimal for ids, decimal otherwise. Every run has a fresh
// Wine server of its own (the one of the prefix is ended before and after),
// so that Wine's device services start inside the emulation.
#include "../EmulatedHid.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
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

bool unhex(const std::string& text, std::vector<std::uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        unsigned value = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1)
            return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

/** Ends the prefix's Wine server and waits until it is gone. */
void endWineServer()
{
    const char* server = std::getenv("VARNOK_WINESERVER");
    const std::string command = std::string(server != nullptr ? server : "wineserver") + " -k >/dev/null 2>&1; "
                                + (server != nullptr ? server : "wineserver") + " -w >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1)
        std::perror("varnok-wine-hidbus: ending the Wine server");
}

class Bus
{
public:
    std::string handle(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        try
        {
            if (verb == "add" || verb == "adddescriptor")
            {
                unsigned vid, pid, bcd;
                in >> std::hex >> vid >> pid >> bcd;
                emulated::UsbHidDescription d;
                d.vendorId = static_cast<std::uint16_t>(vid);
                d.productId = static_cast<std::uint16_t>(pid);
                d.bcdDevice = static_cast<std::uint16_t>(bcd);
                d.manufacturer = "Varnok";
                d.product = "Emulated";
                d.serial = "SN" + std::to_string(devices.size());
                if (verb == "add")
                {
                    unsigned page, inId, inBytes, outId, outBytes;
                    in >> page >> std::dec >> inId >> inBytes >> outId >> outBytes;
                    if (!in)
                        return "error usage";
                    d.reportDescriptor = emulated::vendorDescriptor(
                        static_cast<std::uint16_t>(page), static_cast<std::uint8_t>(inId),
                        static_cast<std::uint8_t>(inBytes), static_cast<std::uint8_t>(outId),
                        static_cast<std::uint8_t>(outBytes));
                }
                else
                {
                    std::string text;
                    in >> text;
                    if (!in || !unhex(text, d.reportDescriptor) || d.reportDescriptor.empty())
                        return "error usage";
                }
                devices.push_back(&bed.add(d, true));
                return "ok " + std::to_string(devices.size() - 1);
            }
            std::size_t n = 0;
            in >> n;
            if (!in || n >= devices.size() || devices[n] == nullptr)
                return "error no such device";
            if (verb == "remove" || verb == "forget")
            {
                bed.remove(*devices[n], verb == "remove");
                devices[n] = nullptr;
                return "ok";
            }
            if (verb == "announce")
            {
                // The emulation can lose an announcement (see Testbed::announce):
                // the test that waits for one says it again.
                std::string action;
                in >> action;
                if (action != "add" && action != "remove")
                    return "error usage";
                bed.announce(*devices[n], action.c_str());
                return "ok";
            }
            if (verb == "written")
            {
                std::size_t length = 0;
                in >> length;
                const auto bytes = bed.readWritten(*devices[n], length);
                return bytes.empty() ? "none" : "ok " + hex(bytes);
            }
            if (verb == "send")
            {
                std::string text;
                in >> text;
                std::vector<std::uint8_t> bytes;
                if (!unhex(text, bytes) || bytes.empty())
                    return "error bad report";
                bed.sendReport(*devices[n], bytes);
                return "ok";
            }
        }
        catch (const std::exception& e)
        {
            return std::string("error ") + e.what();
        }
        return "error unknown command";
    }

private:
    emulated::Testbed bed;
    std::vector<emulated::UsbHid*> devices;
};

/** Serves one connection after another until the program ends; returns its
    exit status. */
int serve(int listener, pid_t program, Bus& bus)
{
    std::vector<int> clients;
    std::vector<std::string> pending;
    for (;;)
    {
        int status = 0;
        if (::waitpid(program, &status, WNOHANG) == program)
        {
            for (int c : clients)
                ::close(c);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::vector<pollfd> fds{ { listener, POLLIN, 0 } };
        for (int c : clients)
            fds.push_back({ c, POLLIN, 0 });
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
        {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c >= 0)
            {
                clients.push_back(c);
                pending.emplace_back();
            }
        }
        for (std::size_t i = 0; i < clients.size(); ++i)
        {
            if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(clients[i], buffer, sizeof buffer);
            if (got <= 0)
            {
                ::close(clients[i]);
                clients.erase(clients.begin() + static_cast<long>(i));
                pending.erase(pending.begin() + static_cast<long>(i));
                --i;
                continue;
            }
            pending[i].append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending[i].find('\n')) != std::string::npos;)
            {
                std::string line = pending[i].substr(0, end);
                pending[i].erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string reply = bus.handle(line) + "\n";
                if (::write(clients[i], reply.data(), reply.size()) < 0)
                    std::perror("varnok-wine-hidbus: replying");
            }
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: varnok-wine-hidbus PROGRAM [ARGS...]\n");
        return 2;
    }
    // Listing the tests needs no bus (and must leave a running server alone).
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
        {
            ::execvp(argv[1], argv + 1);
            std::perror("varnok-wine-hidbus: starting the program");
            return 127;
        }
    emulated::ensureEmulationPreloaded();
    ::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        std::perror("varnok-wine-hidbus: listening");
        return 1;
    }

    Bus bus;
    endWineServer();
    const std::string port = std::to_string(ntohs(address.sin_port));
    const pid_t program = ::fork();
    if (program == 0)
    {
        ::setenv("VARNOK_HIDBUS_PORT", port.c_str(), 1);
        ::execvp(argv[1], argv + 1);
        std::perror("varnok-wine-hidbus: starting the program");
        std::_Exit(127);
    }
    if (program < 0)
    {
        std::perror("varnok-wine-hidbus: fork");
        return 1;
    }
    const int status = serve(listener, program, bus);
    ::close(listener);
    endWineServer();
    return status;
}
