// The console on Windows, as the build's key source and terminal session.
// The banner goes to the console the program was started from (a console of
// its own when it was started with none), and keys come from the console's
// key records, read without echo and without waiting for Enter. The input
// mode is set as the program starts, and the mode found then is put back on
// every way out: return from main, exit(), Ctrl-C and Ctrl-Break, the console
// window closed, logoff and shutdown, abort() and a crash.
//
// Standard input that is not a console (a pipe, a file) gives its bytes as
// keys, read by a thread of its own: a pipe cannot be waited on.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/parts.h"
#include "platform/windows/winkeys.h"
#include "platform/windows/winwait.h"

namespace {

enum inputkind { NOINPUT, CONSOLE, STREAM };

constexpr char FRESHLINE[] = "\r\n";
constexpr DWORD STREAMBYTES = 256;

// Standard input's bytes between the reader thread and the pump.
struct streamreader {
    CRITICAL_SECTION lock;
    HANDLE ready; // manual reset: set while bytes wait or the stream has ended
    HANDLE room;  // auto reset: the pump took bytes
    unsigned char bytes[STREAMBYTES];
    DWORD count;
    bool ended;
    HANDLE thread;
};

struct consolestate {
    bool started, hooked, ended;
    inputkind inkind;
    HANDLE in;
    DWORD foundmode; // the console's input mode as found
    bool outconsole; // standard output is a console
    // Read from the control handler's thread and the crash filter too.
    volatile LONG modeset;  // our mode is on the console
    volatile LONG restored; // consolerestore has run
    volatile LONG waited;   // a key wait began: the prompt's line is open
    volatile LONG linestart;
    streamreader stream;
};

consolestate con;

void consolerestore();

bool isconsole(HANDLE h) {
    DWORD mode;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool isvalid(HANDLE h) {
    return h && h != INVALID_HANDLE_VALUE;
}

// A standard stream onto the new console. The C library found no handle
// for it at start and marked the stream as having no descriptor, which
// freopen then refuses (wine's does): the console's handle becomes the
// stream's descriptor instead.
void attachstream(FILE *stream, int fd, DWORD which) {
    if (stream->_file >= 0) return;
    int opened = _open_osfhandle(intptr_t(GetStdHandle(which)), _O_TEXT);
    if (opened < 0) return;
    if (opened != fd && _dup2(opened, fd) != 0) return;
    stream->_file = fd;
}

// Started with no console and nothing to print to (detached, as some
// launchers start a program): a console of its own, so the banner has
// somewhere to go and the keys somewhere to come from. Handles given as
// pipes or files are kept.
void ensureconsole() {
    if (GetConsoleWindow() || isvalid(GetStdHandle(STD_OUTPUT_HANDLE))) return;
    if (!AllocConsole()) return; // the standard handles are now the console's
    attachstream(stdout, 1, STD_OUTPUT_HANDLE);
    attachstream(stderr, 2, STD_ERROR_HANDLE);
}

// The control handler runs on a thread of its own; the default handler
// after it ends the process.
BOOL WINAPI onconsolecontrol(DWORD event) {
    (void)event;
    consolerestore();
    return FALSE;
}

LONG WINAPI oncrash(EXCEPTION_POINTERS *info) {
    (void)info;
    consolerestore();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onabort(int sig) {
    consolerestore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void restoreatexit() {
    fflush(stdout); // buffered text goes out before the line is ended
    consolerestore();
}

void hook() {
    if (con.hooked) return;
    con.hooked = true;
    atexit(restoreatexit);
    SetConsoleCtrlHandler(onconsolecontrol, TRUE);
    SetUnhandledExceptionFilter(oncrash);
    signal(SIGABRT, onabort);
}

// The keys one at a time, no echo, no line editing; Ctrl-C still
// interrupts (processed input). No mouse or window-size records. Then a look
// at the input that takes nothing: wine's console on a terminal leaves the
// terminal's own echo on until a program first looks, and would let the
// terminal echo a start key typed the moment the prompt shows.
void setkeymode() {
    if (!GetConsoleMode(con.in, &con.foundmode)) return;
    DWORD mode = con.foundmode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                        ENABLE_WINDOW_INPUT);
    mode |= ENABLE_PROCESSED_INPUT;
    if (SetConsoleMode(con.in, mode)) InterlockedExchange(&con.modeset, 1);
    INPUT_RECORD record;
    DWORD seen;
    PeekConsoleInputW(con.in, &record, 1, &seen);
}

// As on the old console: text on a console shows at once (the prompt has
// no line feed to flush it); text into a file or pipe is fully buffered.
// And the console's keys go unechoed from the start, before the prompt
// invites one. Runs before main, since the banner is the demo's first act.
[[gnu::constructor]] void setupconsole() {
    ensureconsole();
    con.outconsole = isconsole(GetStdHandle(STD_OUTPUT_HANDLE));
    if (con.outconsole)
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    con.in = GetStdHandle(STD_INPUT_HANDLE);
    if (!isconsole(con.in)) return;
    hook();
    setkeymode();
}

DWORD WINAPI readstream(void *arg) {
    (void)arg;
    streamreader &s = con.stream;
    for (;;) {
        EnterCriticalSection(&s.lock);
        DWORD room = STREAMBYTES - s.count;
        LeaveCriticalSection(&s.lock);
        if (room == 0) {
            WaitForSingleObject(s.room, INFINITE);
            continue;
        }
        unsigned char buf[STREAMBYTES];
        DWORD got = 0;
        BOOL ok = ReadFile(con.in, buf, room, &got, nullptr);
        EnterCriticalSection(&s.lock);
        for (DWORD i = 0; i < got; i++) s.bytes[s.count++] = buf[i];
        // End of file, a broken pipe, or any other error.
        if (!ok || got == 0) s.ended = true;
        SetEvent(s.ready);
        LeaveCriticalSection(&s.lock);
        if (!ok || got == 0) return 0;
    }
}

void startstream() {
    streamreader &s = con.stream;
    InitializeCriticalSection(&s.lock);
    s.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s.room = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s.thread = CreateThread(nullptr, 0, readstream, nullptr, 0, nullptr);
    if (!s.ready || !s.room || !s.thread) {
        con.inkind = NOINPUT;
        con.ended = true;
    }
}

// What the reader has, as far as the queue has room.
void pumpstream() {
    streamreader &s = con.stream;
    EnterCriticalSection(&s.lock);
    DWORD take = s.count < keyroom() ? s.count : DWORD(keyroom());
    postkeys(s.bytes, int(take), KEY_STREAMED);
    for (DWORD i = take; i < s.count; i++) s.bytes[i - take] = s.bytes[i];
    s.count -= take;
    if (s.count == 0 && s.ended) con.ended = true;
    if (s.count == 0 && !s.ended) ResetEvent(s.ready);
    LeaveCriticalSection(&s.lock);
    if (take > 0) SetEvent(s.room);
}

// Key presses become typed keys: what finds the queue full is dropped, as
// the old keyboard buffer dropped it, and an Esc goes ahead of what waits.
// Key releases, focus and menu records are taken and dropped.
void pumpconsole() {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(con.in, &waiting) || waiting == 0) return;
        INPUT_RECORD r;
        DWORD got = 0;
        if (!ReadConsoleInputW(con.in, &r, 1, &got) || got == 0) return;
        if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD &k = r.Event.KeyEvent;
        DWORD state = k.dwControlKeyState;
        winkeypress press{k.wVirtualKeyCode, (state & ENHANCED_KEY) != 0,
                          (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                          (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
        unsigned char bytes[2];
        int n = winconsolekey(press, k.uChar.UnicodeChar, bytes);
        for (WORD rep = 0; rep < (k.wRepeatCount ? k.wRepeatCount : 1); rep++)
            postkeys(bytes, n, KEY_TYPED);
    }
}

void consolestart() {
    if (con.started) return;
    con.started = true;
    InterlockedExchange(&con.waited, 1);
    hook();
    if (isconsole(con.in)) {
        con.inkind = CONSOLE;
    } else if (isvalid(con.in)) {
        con.inkind = STREAM;
        startstream();
    } else {
        con.inkind = NOINPUT;
        con.ended = true;
    }
}

void consolepump(int64_t now) {
    (void)now;
    if (!con.started || con.ended) return;
    if (con.inkind == CONSOLE) pumpconsole();
    if (con.inkind == STREAM) pumpstream();
}

// A console is always read (its keys are typed); a stream only while the
// queue has room, so its bytes wait in the reader instead.
int consolefd() {
    if (!con.started || con.ended) return -1;
    if (con.inkind == STREAM && keyroom() == 0) return -1;
    return WININPUT;
}

bool consoleended() {
    return con.ended;
}

void consolewrite(const char *text, size_t n) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (n > 0) {
        DWORD wrote = 0;
        if (!WriteFile(out, text, DWORD(n), &wrote, nullptr) || wrote == 0) return;
        text += wrote;
        n -= wrote;
    }
}

void consolerestore() {
    // The first caller does it; the control handler's thread, the crash
    // filter and the exit hook may all come here.
    if (InterlockedExchange(&con.restored, 1)) return;
    if (con.outconsole && con.waited && !con.linestart)
        consolewrite(FRESHLINE, sizeof FRESHLINE - 1);
    if (InterlockedExchange(&con.modeset, 0)) SetConsoleMode(con.in, con.foundmode);
}

void consolenotelinestart() {
    InterlockedExchange(&con.linestart, 1);
}

} // namespace

// A console's keys come whole, with nothing to time out: no deadline.
extern const keysource consolekeys = {
    "console", consolestart, consolepump, consolefd, nullptr, consoleended,
};

extern const session consolesession = {consolerestore, consolenotelinestart};

void consolereaderdone() {
    if (con.stream.thread) WaitForSingleObject(con.stream.thread, INFINITE);
}

void consolereset(HANDLE in) {
    streamreader &s = con.stream;
    if (s.thread) {
        consolereaderdone();
        CloseHandle(s.thread);
        CloseHandle(s.ready);
        CloseHandle(s.room);
        DeleteCriticalSection(&s.lock);
    }
    con = {};
    con.in = in;
}

HANDLE wininputhandle() {
    if (!con.started || con.ended) return nullptr;
    return con.inkind == CONSOLE ? con.in : con.stream.ready;
}
