// varnok-wine-desktop: keeps Wine's desktop open for the length of a test run.
//
// Wine starts its desktop process from the first program that needs it and
// ends it a second after the last such program has gone. Started from a test
// program, the desktop process inherits that program's standard output and
// error, and the test runner, which waits for them to close, then counts the
// test as running until the desktop ends: under a steady run of other tests,
// until the time limit. This program holds the desktop for the whole run
// instead, with standard input and output of its own (the run's script gives
// it /dev/null). It says "ready" on standard output once the desktop is
// there, and stays until it is ended.
#include <windows.h>

int WINAPI WinMain (HINSTANCE, HINSTANCE, LPSTR, int)
{
    // A hidden window: the desktop is made (and its process started) for it.
    HWND window = CreateWindowExW (0, L"STATIC", L"varnok-wine-desktop", WS_POPUP, 0, 0, 1, 1,
                                   nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return 1;

    static const char ready[] = "ready\n";
    DWORD written = 0;
    WriteFile (GetStdHandle (STD_OUTPUT_HANDLE), ready, sizeof (ready) - 1, &written, nullptr);

    MSG message;
    while (GetMessageW (&message, nullptr, 0, 0) > 0)
        DispatchMessageW (&message);
    return 0;
}
