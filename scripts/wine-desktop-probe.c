/* Waits, under Wine, until the session's desktop can make windows, then holds the desktop for
 * the program started next:
 *   wine wine-desktop-probe.exe TITLE [SECONDS]
 * A fresh Wine session starts its desktop process (explorer.exe /desktop) with its first window.
 * When that process is slow to come up (a loaded machine), Wine goes on with a desktop that has
 * no display driver behind it, and no window of that session can ever be made: the program gets
 * Wine's null driver ("no driver could be loaded", "The explorer process failed to start").
 * This probe makes a hidden window of its own. Exit status 3: it got the null driver, and the
 * caller needs a fresh session. Otherwise it prints "ready" and keeps the desktop up (Wine ends
 * an unused one about a second after its last program) until a window whose title contains
 * TITLE is there, or for at most SECONDS (90 unless told), so that it never keeps Wine's server
 * from ending for long. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static const wchar_t *wanted;
static HWND own;

static BOOL CALLBACK find_wanted(HWND window, LPARAM found)
{
    wchar_t title[256];
    if (window != own && GetWindowTextW(window, title, 256) > 0 && wcsstr(title, wanted)) {
        *(BOOL *)found = TRUE;
        return FALSE;
    }
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: wine-desktop-probe.exe TITLE [SECONDS]\n");
        return 2;
    }
    wanted = argv[1];
    DWORD hold_ms = argc == 3 ? (DWORD)wcstoul(argv[2], NULL, 10) * 1000 : 90000;
    own = CreateWindowExW(0, L"STATIC", L"desktop probe", WS_POPUP, 0, 0, 1, 1, NULL, NULL,
                          GetModuleHandleW(NULL), NULL);
    if (!own)
        return 3;
    printf("ready\n");
    fflush(stdout);

    DWORD started = GetTickCount();
    BOOL found = FALSE;
    while (!found && GetTickCount() - started < hold_ms) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        EnumWindows(find_wanted, (LPARAM)&found);
    }
    DestroyWindow(own);
    return 0;
}
