/* Keeps Wine's copy of the root certificates whole for a Wine session, and keeps a killed program
 * from stranding every other one:
 *   wine wine-root-store-keeper.exe
 * Under Wine, each process's first use of the ROOT store (every TLS client's first handshake)
 * copies the host's root certificates into the registry, one process at a time behind a named
 * semaphore that the copying process gives back when done. A process killed while it copies (a
 * test ending a launcher, a time-out) never gives it back, and every process that opened the
 * store meanwhile, and each one after them, waits for it forever, on its UI thread too.
 * This keeper makes the copy once, then holds that semaphore open and free for the session: later
 * processes find it there and only take it and give it back, with nothing to copy, so no copy is
 * ever left half-done. Should a process be killed between its take and its give-back, the keeper
 * gives it back once it has been taken for far longer than any live process holds it.
 * Prints "ready" when the copy is made, then runs until Wine's server ends. */
#include <stdio.h>
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>

typedef struct {
    LONG current;
    LONG maximum;
} semaphore_state;
typedef LONG(NTAPI* query_semaphore_fn)(HANDLE, int, void*, ULONG, ULONG*);

int main(void) {
    HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
    if (!root) {
        fprintf(stderr, "root store keeper: the ROOT store did not open (error %lu)\n",
                GetLastError());
        return 1;
    }
    CertCloseStore(root, 0);

    // Wine's own name for it (dlls/crypt32/rootstore.c); the copy above has closed its handle.
    HANDLE semaphore = CreateSemaphoreW(NULL, 1, 1, L"crypt32_root_semaphore");
    if (!semaphore) {
        fprintf(stderr, "root store keeper: no semaphore (error %lu)\n", GetLastError());
        return 1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        fprintf(stderr, "root store keeper: another process had the semaphore open already\n");
    query_semaphore_fn query_semaphore = (query_semaphore_fn)(void (*)(void))GetProcAddress(
        GetModuleHandleW(L"ntdll.dll"), "NtQuerySemaphore");
    if (!query_semaphore) {
        fprintf(stderr, "root store keeper: ntdll has no NtQuerySemaphore\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    // A live process holds it for a few instructions; ten seconds taken is a killed one.
    const DWORD poll_ms = 500;
    const DWORD stranded_ms = 10000;
    DWORD taken_for = 0;
    for (;;) {
        Sleep(poll_ms);
        semaphore_state state = {0, 0};
        if (query_semaphore(semaphore, 0, &state, sizeof state, NULL) != 0)
            continue;
        taken_for = state.current == 0 ? taken_for + poll_ms : 0;
        if (taken_for >= stranded_ms) {
            ReleaseSemaphore(semaphore, 1, NULL);
            fprintf(stderr, "root store keeper: the semaphore was taken for %lu s; given back\n",
                    taken_for / 1000);
            fflush(stderr);
            taken_for = 0;
        }
    }
}
