// The screen saver, draxum.scr: the demo's frames as Windows asks a saver
// for them. Flow of control, all on the one thread:
//
//   main
//    ├─ the command line (saverrules.h): /s, /p HWND, /c or nothing
//    ├─ /c: the settings dialog, kept under HKEY_CURRENT_USER\Software\DRAXUM
//    └─ /s, /p: the settings read, then a window: a topmost popup over the
//        whole desktop, the cursor hidden (/s), or a child of the window
//        given (/p); then frames until it ends:
//         ├─ a frame: drawframe (demo/frame.h, the demo's own) on the screen
//         │   in memory; what changed put out, at most once a refresh; after
//         │   the cycle the screen is cleared and the lines start again from
//         │   the first frame
//         └─ the pause: waitinput on the window's messages until the speed
//             key's pause is over. /s ends on a key, a click or a mouse move
//             beyond the slack; /p when its window or the one given goes.
//
// No banner and no keys for the demo: a key only ends it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "demo/frame.h"
#include "demo/speed.h"
#include "model/bouncingline.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/wait.h"
#include "platform/windowfit.h"
#include "platform/windows/saverrules.h"
#include "platform/windows/winsaver.h"
#include "platform/windows/winwait.h"

namespace {

constexpr wchar_t CLASSNAME[] = L"DRAXUM saver";
constexpr wchar_t KEYPATH[] = L"Software\\DRAXUM";

struct dibinfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[NCOLORS];
};

struct saverstate {
    bool preview;
    HWND parent; // /p's window
    HWND window;
    HDC dc;
    bool ended;
    scrpointer pointer;
    int w, h; // the client area
    // Whole-scaled and centred, or shrunk whole into a small window: then
    // the shrunk picture is made here, its rows padded to whole words.
    bool shrunk;
    windowfit fit;
    shrinkfit shrink;
    uint8_t *small;
    int smallpitch;
    dibinfo dib;
    // What the window shows at full size: a present puts out, band by band,
    // only the box of columns that differs from it.
    uint8_t shown[SCREENH * SCREENW];
    // The monitor's refresh, and when the window was last brought up to date:
    // frames faster than that are drawn but not each put out.
    int64_t refresh, presented;
};

saverstate S;

// A line for whoever started it: on standard error where there is one (a
// shell, a test), else in a message box, as a program without a console
// has nowhere else to say it.
void tell(const char *line) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
        fprintf(stderr, "draxum: %s\n", line);
        fflush(stderr);
        return;
    }
    char text[512];
    snprintf(text, sizeof text, "draxum: %s", line);
    MessageBoxA(nullptr, text, "DRAXUM", MB_OK | MB_ICONERROR);
}

// The settings kept for this user; each missing or bad one its default.
scrsettings readsettings() {
    HKEY key;
    DWORD speed = 0, cycle = 0;
    bool hasspeed = false, hascycle = false;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEYPATH, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type, size = sizeof speed;
        hasspeed = RegQueryValueExW(key, L"Speed", nullptr, &type, reinterpret_cast<BYTE *>(&speed),
                                    &size) == ERROR_SUCCESS &&
                   type == REG_DWORD;
        size = sizeof cycle;
        hascycle = RegQueryValueExW(key, L"Cycle", nullptr, &type, reinterpret_cast<BYTE *>(&cycle),
                                    &size) == ERROR_SUCCESS &&
                   type == REG_DWORD;
        RegCloseKey(key);
    }
    return scrsettingskept(hasspeed, speed, hascycle, cycle);
}

bool keepsettings(const scrsettings &s) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KEYPATH, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD speed = DWORD(s.speedkey - '0'), cycle = DWORD(s.cycle);
    bool kept = RegSetValueExW(key, L"Speed", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&speed),
                               sizeof speed) == ERROR_SUCCESS &&
                RegSetValueExW(key, L"Cycle", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&cycle),
                               sizeof cycle) == ERROR_SUCCESS;
    RegCloseKey(key);
    return kept;
}

INT_PTR CALLBACK settingsproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        const scrsettings s = readsettings();
        const char speed[2] = {s.speedkey, '\0'};
        SetDlgItemTextA(dialog, SCR_SPEED, speed);
        SetDlgItemInt(dialog, SCR_CYCLE, UINT(s.cycle), FALSE);
        return TRUE; // the focus on the first control, its text selected
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char speed[8], cycle[16], problem[128];
            GetDlgItemTextA(dialog, SCR_SPEED, speed, sizeof speed);
            GetDlgItemTextA(dialog, SCR_CYCLE, cycle, sizeof cycle);
            scrsettings s;
            if (!scrsettingstyped(speed, cycle, s, problem, sizeof problem)) {
                MessageBoxA(dialog, problem, "DRAXUM", MB_OK | MB_ICONWARNING);
                return TRUE;
            }
            if (!keepsettings(s)) {
                MessageBoxA(dialog, "The settings could not be kept in the registry.", "DRAXUM",
                            MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void setupdib(int w, int h) {
    BITMAPINFOHEADER &d = S.dib.header;
    d = {};
    d.biSize = sizeof d;
    d.biWidth = w;
    d.biHeight = -h; // top-down
    d.biPlanes = 1;
    d.biBitCount = 8;
    d.biCompression = BI_RGB;
    d.biClrUsed = NCOLORS;
    for (int i = 0; i < NCOLORS; i++)
        S.dib.colors[i] = RGBQUAD{PALETTE[i].b, PALETTE[i].g, PALETTE[i].r, 0};
}

// Where the picture goes in a client area of w x h, and the shrunk copy's
// room when it is shrunk.
bool fitpicture(int w, int h) {
    S.w = w;
    S.h = h;
    S.shrunk = shrinkwanted(w, h);
    if (!S.shrunk) {
        S.fit = fitwindow(w, h);
        return true;
    }
    S.shrink = shrinkwindow(w, h);
    S.smallpitch = (S.shrink.w + 3) & ~3;
    S.small = static_cast<uint8_t *>(calloc(size_t(S.smallpitch), size_t(S.shrink.h)));
    return S.small != nullptr;
}

void drawborder() {
    int x, y, w, h;
    if (S.shrunk) {
        x = S.shrink.x, y = S.shrink.y, w = S.shrink.w, h = S.shrink.h;
    } else {
        x = S.fit.x, y = S.fit.y, w = S.fit.cols * S.fit.scale, h = S.fit.rows * S.fit.scale;
    }
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT sides[4] = {
        {0, 0, S.w, y}, {0, y + h, S.w, S.h}, {0, y, x, y + h}, {x + w, y, S.w, y + h}};
    for (const RECT &r : sides)
        if (r.right > r.left && r.bottom > r.top) FillRect(S.dc, &r, black);
}

// Screen rows [top, bottom) onto the shrunk picture, and it onto the window.
void putrows(int top, int bottom) {
    const shrinkfit &k = S.shrink;
    int first, last;
    if (!scrshrinkrows(screenpixels(), k, top, bottom, S.small, S.smallpitch, first, last)) return;
    setupdib(S.smallpitch, last + 1 - first);
    StretchDIBits(S.dc, k.x, k.y + first, k.w, last + 1 - first, 0, 0, k.w, last + 1 - first,
                  S.small + first * S.smallpitch, reinterpret_cast<BITMAPINFO *>(&S.dib),
                  DIB_RGB_COLORS, SRCCOPY);
}

// Screen rows [top, bottom), columns left..right, at the picture's scale.
void putbox(int top, int bottom, int left, int right) {
    const windowfit &f = S.fit;
    top = std::max(top, f.top);
    bottom = std::min(bottom, f.top + f.rows);
    left = std::max(left, f.left);
    right = std::min(right, f.left + f.cols - 1);
    if (bottom <= top || right < left) return;
    setupdib(SCREENW, bottom - top);
    StretchDIBits(S.dc, f.x + (left - f.left) * f.scale, f.y + (top - f.top) * f.scale,
                  (right + 1 - left) * f.scale, (bottom - top) * f.scale, left, 0, right + 1 - left,
                  bottom - top, screenpixels() + top * SCREENW,
                  reinterpret_cast<BITMAPINFO *>(&S.dib), DIB_RGB_COLORS, SRCCOPY);
}

// The whole picture again, as it is now.
void putall() {
    screentakebands();
    if (S.shrunk) {
        putrows(0, SCREENH);
    } else {
        putbox(0, SCREENH, 0, SCREENW - 1);
        memcpy(S.shown, screenpixels(), sizeof S.shown);
    }
}

// What the frames since the last present changed. A line crosses a band of
// rows in a short run of columns, so each band's box is a small part of its
// width: a fraction of the pixels a band's whole rows would be.
void showchanged() {
    const uint64_t bands = screentakebands();
    if (S.shrunk) {
        eachbandrun(bands, putrows);
    } else {
        for (int b = 0; b < SCREENBANDS; b++) {
            if (!(bands >> b & 1)) continue;
            int left = SCREENW, right = -1;
            for (int r = b * SCREENBANDROWS; r < (b + 1) * SCREENBANDROWS; r++) {
                const size_t at = size_t(r) * SCREENW;
                int first, last;
                if (!changedspan(screenpixels() + at, S.shown + at, SCREENW, first, last)) continue;
                memcpy(S.shown + at + first, screenpixels() + at + first, size_t(last + 1 - first));
                left = std::min(left, first);
                right = std::max(right, last);
            }
            if (right >= 0) putbox(b * SCREENBANDROWS, (b + 1) * SCREENBANDROWS, left, right);
        }
    }
    GdiFlush();
}

void noterefresh() {
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    int hz = 0;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        hz = int(mode.dmDisplayFrequency);
    // 0 and 1 stand for the hardware's default.
    S.refresh = 1000 * NS_PER_MS / (hz > 1 ? hz : 60);
}

void end() {
    if (!S.ended) PostQuitMessage(0);
    S.ended = true;
}

LRESULT CALLBACK windowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
        if (!S.preview) end();
        return 0;
    case WM_MOUSEMOVE:
        if (!S.preview && scrmoveends(S.pointer, short(LOWORD(lparam)), short(HIWORD(lparam))))
            end();
        return 0;
    case WM_SETCURSOR:
        if (!S.preview) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // No other saver, and no screen power-saving, over this one.
        if (!S.preview &&
            ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_MONITORPOWER))
            return 0;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        drawborder();
        putall();
        return 0;
    }
    case WM_CLOSE:
        end();
        return 0;
    case WM_DESTROY:
        S.window = nullptr;
        end();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void openwindow(const scrcommand &c) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = windowproc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"DRAXUM");
    wc.hCursor = c.mode == SCR_PREVIEW ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))
                                       : nullptr;
    wc.lpszClassName = CLASSNAME;
    if (!RegisterClassExW(&wc)) drawingfailed("the saver's window class could not be registered");
    char why[128];
    if (c.mode == SCR_PREVIEW) {
        S.preview = true;
        S.parent = reinterpret_cast<HWND>(uintptr_t(c.window));
        RECT r;
        if (!IsWindow(S.parent) || !GetClientRect(S.parent, &r)) {
            snprintf(why, sizeof why, "/p: %lu is not a window", c.window);
            drawingfailed(why);
        }
        S.window =
            CreateWindowExW(0, CLASSNAME, L"DRAXUM", WS_CHILD | WS_VISIBLE, 0, 0, r.right - r.left,
                            r.bottom - r.top, S.parent, nullptr, instance, nullptr);
    } else {
        // Full pixels on a screen of more than 96 dots an inch, and the
        // whole desktop, every monitor of it.
        SetProcessDPIAware();
        const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        S.window =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, CLASSNAME, L"DRAXUM",
                            WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, instance, nullptr);
    }
    if (!S.window) {
        snprintf(why, sizeof why, "no window could be made (error %lu)", GetLastError());
        drawingfailed(why);
    }
    RECT client;
    GetClientRect(S.window, &client);
    if (!fitpicture(client.right - client.left, client.bottom - client.top))
        drawingfailed("no memory for the shrunk picture");
    S.dc = GetDC(S.window);
    noterefresh();
    S.presented = nowns() - S.refresh;
    SetStretchBltMode(S.dc, COLORONCOLOR); // whole pixels, never blended
    if (!S.preview) {
        while (ShowCursor(FALSE) >= 0) {
        }
        SetForegroundWindow(S.window);
        SetFocus(S.window);
    }
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            S.ended = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The settings' monitor may go without a word to its child in another
    // process.
    if (S.preview && !IsWindow(S.parent)) S.ended = true;
}

void present() {
    showchanged();
    S.presented = nowns();
}

// Until the deadline (nowns() time) or the end, the messages handled.
void pauseuntil(int64_t deadline) {
    const int fds[] = {WINMESSAGES};
    for (;;) {
        pump();
        const int64_t now = nowns();
        if (S.ended || now >= deadline) return;
        waitinput(fds, 1, deadline - now);
    }
}

int run(const scrcommand &c) {
    const scrsettings settings = readsettings();
    uint16_t pause = 0;
    setspeed(static_cast<unsigned char>(settings.speedkey), pause);
    const int64_t cyclens = int64_t(settings.cycle) * 1000000000;
    openwindow(c);
    bouncingline firstline{}, secondline{};
    int64_t cyclestart = 0, next = nowns();
    pump();
    while (!S.ended) {
        const int64_t now = nowns();
        if (cyclestart == 0 || (cyclens && now - cyclestart >= cyclens)) {
            drawingonly();
            firstline = makefirstline();
            secondline = makesecondline();
            cyclestart = now;
        }
        drawframe(firstline, secondline);
        // Faster than the monitor, a frame is put out with the next one
        // due after a refresh: the picture is always the screen after a
        // whole number of frames.
        if (nowns() - S.presented >= S.refresh) present();
        // As the demo's frame: the pause, then the drawing; a pause overrun
        // is not made up for with a burst of frames.
        next = std::max(next + int64_t(pause) * NS_PER_MS, nowns());
        pauseuntil(next);
    }
    if (S.window) {
        ReleaseDC(S.window, S.dc);
        DestroyWindow(S.window);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const scrcommand c = scrreadcommandline(argc, argv);
    switch (c.mode) {
    case SCR_BAD:
        tell(c.problem);
        return 2;
    case SCR_SETTINGS: {
        HWND owner = reinterpret_cast<HWND>(uintptr_t(c.window));
        if (owner && !IsWindow(owner)) owner = nullptr; // alone, then
        if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SCR_DIALOG), owner,
                            settingsproc, 0) == -1) {
            char why[64];
            snprintf(why, sizeof why, "the settings dialog could not be shown (error %lu)",
                     GetLastError());
            tell(why);
            return 1;
        }
        return 0;
    }
    case SCR_SHOW:
    case SCR_PREVIEW:
        break;
    }
    return run(c);
}
