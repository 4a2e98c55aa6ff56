// For the end-to-end tests under wine: starts a program as Windows starts
// one, and reports on its standard output what the program left behind.
//
//   launch console PROGRAM   on this console, with the console as its
//                            standard handles; reports the console's input
//                            mode before and after, and the exit status
//   launch break PROGRAM     the same, and once the program's window is up
//                            a console break (Ctrl-C) goes to the console,
//                            as when the user presses Ctrl-C there
//   launch detached PROGRAM  with no console and no standard handles at
//                            all, as some launchers start a program;
//                            reports the lines of the console the program
//                            made for itself once they end in its prompt,
//                            and the exit status
//
// The break is the program's to take: this one ignores it.
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

constexpr DWORD WAITMS = 60000; // hang guards only
constexpr const char *PROMPT = "PRESS A KEY TO BEGIN";

HANDLE openconsole(const wchar_t *name) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

void report(const char *what, unsigned long value) {
    printf("%s %lx\n", what, value);
    fflush(stdout);
}

// Until the program shows its window (or ends first).
bool waitwindow(HANDLE process) {
    for (DWORD waited = 0; waited < WAITMS; waited += 20) {
        if (FindWindowW(L"DRAXUM", nullptr)) return true;
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return false;
    }
    return false;
}

// The text of the console the program made for itself, row by row, once
// the prompt is there: read from that console by attaching to it.
bool reportconsole(DWORD pid, HANDLE process) {
    for (DWORD waited = 0; waited < WAITMS; waited += 20) {
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return false;
        FreeConsole(); // whatever console this one has, if any
        if (!AttachConsole(pid)) continue;
        HANDLE out =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info;
        static char rows[64][256];
        int nrows = 0;
        bool prompted = false;
        if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
            SHORT width = info.dwSize.X < 255 ? info.dwSize.X : 255;
            for (SHORT y = 0; y <= info.dwCursorPosition.Y && y < 64; y++, nrows++) {
                DWORD got = 0;
                ReadConsoleOutputCharacterA(out, rows[y], DWORD(width), COORD{0, y}, &got);
                while (got > 0 && rows[y][got - 1] == ' ') got--;
                rows[y][got] = 0;
                if (strcmp(rows[y], PROMPT) == 0) prompted = true;
            }
        }
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        FreeConsole();
        if (!prompted) continue;
        for (int y = 0; y < nrows; y++) printf("line %s\n", rows[y]);
        fflush(stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: launch console|break|detached PROGRAM\n");
        return 2;
    }
    bool detached = strcmp(argv[1], "detached") == 0;
    bool sendbreak = strcmp(argv[1], "break") == 0;
    SetConsoleCtrlHandler(nullptr, TRUE);

    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    HANDLE in = nullptr, out = nullptr;
    DWORD mode = 0;
    if (!detached) {
        in = openconsole(L"CONIN$");
        out = openconsole(L"CONOUT$");
        if (!GetConsoleMode(in, &mode)) {
            fprintf(stderr, "launch: no console\n");
            return 2;
        }
        report("before", mode);
        start.hStdInput = in;
        start.hStdOutput = out;
        start.hStdError = out;
    }
    PROCESS_INFORMATION child;
    char command[1024];
    snprintf(command, sizeof command, "\"%s\"", argv[2]);
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, !detached,
                        detached ? DETACHED_PROCESS : 0, nullptr, nullptr, &start, &child)) {
        fprintf(stderr, "launch: cannot start %s (%lu)\n", argv[2], GetLastError());
        return 2;
    }
    report("started", child.dwProcessId);
    if (detached) reportconsole(child.dwProcessId, child.hProcess);
    if (sendbreak && waitwindow(child.hProcess)) {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        report("break", 1);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (!detached) {
        GetConsoleMode(in, &mode);
        report("after", mode);
    }
    report("status", status);
    return 0;
}
