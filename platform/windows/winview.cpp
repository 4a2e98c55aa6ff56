// The screen in a Win32 window, centred on black, one of two ways. Filling
// (the default): the largest 4:3 area the window holds, converted on our side
// into a 32-bit DIB section of the area's size by the sharp filter
// (windowfit.h), only where the screen changed, and put out with one BitBlt.
// Whole scales (--whole, Alt+W), and filling at a whole multiple, which is
// the same picture: the screen's own bytes go to the window as an 8-bit DIB
// whose colour table is the palette, stretched by StretchDIBits at a whole
// scale, so each screen pixel becomes a sharp square and nothing is
// converted. A client area smaller than the screen is always filled: the
// whole picture shrunk, not a part of it.
//
// The window lives on the demo's thread: the pacer pumps its messages and
// presents. While the user drags or resizes the window, Windows runs a loop
// of its own inside the pump and the frames stand still until it ends; the
// window is still painted at its new size meanwhile.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/commandline.h"
#include "platform/keyqueue.h"
#include "platform/parts.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/windowfit.h"
#include "platform/windows/winkeys.h"
#include "platform/windows/winwait.h"

namespace {

constexpr wchar_t CLASSNAME[] = L"DRAXUM";
constexpr wchar_t TITLE[] = L"DRAXUM";
constexpr int64_t NS_PER_S = 1000000000;
constexpr int FALLBACKHZ = 60;
constexpr DWORD WINDOWSTYLE = WS_OVERLAPPEDWINDOW;
// The least client area a window can be made: the picture at half size.
constexpr int MINCLIENTW = SCREENW / 2, MINCLIENTH = SCREENH / 2;
// Rows of the filled picture put out by one BitBlt.
constexpr int FILLBANDROWS = 32;

// An 8-bit DIB header with the palette as its colour table.
struct dibinfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[NCOLORS];
};

struct windowstate {
    HWND window;
    HDC dc; // the class's own DC, kept for the window's life
    int64_t refresh;
    dibinfo dib;
    // Where the picture is in the client area; its size when that was worked out.
    windowfit fit;
    int clientw, clienth;
    bool fullscreen;
    WINDOWPLACEMENT placement; // where the window was before full screen
    // What the window shows, as palette indices: a present puts out only
    // the box that differs from it.
    uint8_t shown[SCREENH * SCREENW];
    bool shownvalid;
    bool whole;   // whole scales only (--whole; Alt+W turns it over)
    bool filling; // this client area is filled through the DIB section
    fillfit fill;
    // The filled area, the sharp filter's output: a 32-bit top-down DIB
    // section (0x00RRGGBB is BGRX in memory, its layout) selected into a
    // memory DC, and the taps for its columns and rows.
    HDC filldc;
    HBITMAP fillbitmap;
    HGDIOBJ firstbitmap; // the memory DC's own, put back before it goes
    uint32_t *fillpixels;
    int fillw, fillh; // the section's size
    std::vector<sharptap> coltaps, rowtaps;
    std::vector<fillspan> spans; // the columns each row's last present rewrote
    bool saidnofill;             // that it could not, once
};

windowstate win;

// Full-scale pixels, not a bitmap Windows blows up behind our back (which
// would blur them) on a screen of more than 96 dots an inch.
void becomedpiaware() {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    using setcontext = BOOL(WINAPI *)(HANDLE);
    auto set = user ? reinterpret_cast<setcontext>(reinterpret_cast<void *>(
                          GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                    : nullptr;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, from Windows 10 1703 on.
    if (set && set(reinterpret_cast<HANDLE>(-4))) return;
    SetProcessDPIAware();
}

void setupdib() {
    BITMAPINFOHEADER &h = win.dib.header;
    h = {};
    h.biSize = sizeof h;
    h.biWidth = SCREENW;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    h.biClrUsed = NCOLORS;
    for (int i = 0; i < NCOLORS; i++)
        win.dib.colors[i] = RGBQUAD{PALETTE[i].b, PALETTE[i].g, PALETTE[i].r, 0};
}

void noterefresh() {
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    MONITORINFOEXW monitor = {};
    monitor.cbSize = sizeof monitor;
    HMONITOR m = MonitorFromWindow(win.window, MONITOR_DEFAULTTONEAREST);
    int hz = 0;
    if (GetMonitorInfoW(m, &monitor) &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        hz = int(mode.dmDisplayFrequency);
    // 0 and 1 stand for the hardware's default.
    win.refresh = NS_PER_S / (hz > 1 ? hz : FALLBACKHZ);
}

// The screen rows top..bottom (inclusive), columns left..right, onto the
// window at the picture's scale. The DIB handed over starts at row top and
// is exactly as tall as the band, so its source rectangle needs no y.
void blit(int top, int bottom, int left, int right) {
    const windowfit &f = win.fit;
    int rows = bottom + 1 - top, cols = right + 1 - left;
    win.dib.header.biHeight = -rows; // top-down
    StretchDIBits(win.dc, f.x + (f.left + left) * f.scale, f.y + (f.top + top) * f.scale,
                  cols * f.scale, rows * f.scale, f.left + left, 0, cols, rows,
                  screenpixels() + (f.top + top) * SCREENW,
                  reinterpret_cast<BITMAPINFO *>(&win.dib), DIB_RGB_COLORS, SRCCOPY);
}

// Black all round the picture, whose corner is x, y and far corner right,
// bottom.
void drawborder(int x, int y, int right, int bottom) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT sides[4] = {{0, 0, win.clientw, y},
                     {0, bottom, win.clientw, win.clienth},
                     {0, y, x, bottom},
                     {right, y, win.clientw, bottom}};
    for (const RECT &r : sides)
        if (r.right > r.left && r.bottom > r.top) FillRect(win.dc, &r, black);
}

void dropfill() {
    if (win.filldc) {
        SelectObject(win.filldc, win.firstbitmap);
        DeleteDC(win.filldc);
    }
    if (win.fillbitmap) DeleteObject(win.fillbitmap);
    win.filldc = nullptr;
    win.fillbitmap = nullptr;
    win.firstbitmap = nullptr;
    win.fillpixels = nullptr;
    win.fillw = win.fillh = 0;
}

// The DIB section and the taps for the area f; false when Windows will not
// make it. The same size is the same upscale, so the same taps.
bool makefill(const fillfit &f) {
    if (win.filldc && win.fillw == f.w && win.fillh == f.h) return true;
    dropfill();
    BITMAPINFO info = {};
    BITMAPINFOHEADER &h = info.bmiHeader;
    h.biSize = sizeof h;
    h.biWidth = f.w;
    h.biHeight = -f.h; // top-down, as sharprow's rows run
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    void *bits = nullptr;
    win.filldc = CreateCompatibleDC(win.dc);
    if (win.filldc)
        win.fillbitmap = CreateDIBSection(win.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!win.fillbitmap || !bits) {
        dropfill();
        return false;
    }
    win.firstbitmap = SelectObject(win.filldc, win.fillbitmap);
    win.fillpixels = static_cast<uint32_t *>(bits);
    win.fillw = f.w;
    win.fillh = f.h;
    win.coltaps.resize(size_t(f.w));
    win.rowtaps.resize(size_t(f.h));
    win.spans.resize(size_t(f.h));
    sharptaps(SCREENW, f.up, f.w, win.coltaps.data());
    sharptaps(SCREENH, f.up, f.h, win.rowtaps.data());
    return true;
}

// A new client size, or a new way of showing it: the picture's new place,
// and everything drawn afresh; filled where fillwanted says, else (or when
// Windows makes no section for it) at a whole scale.
bool fitclient() {
    RECT client;
    if (!GetClientRect(win.window, &client)) return false;
    int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return false; // minimised
    if (win.shownvalid && w == win.clientw && h == win.clienth) return true;
    win.clientw = w;
    win.clienth = h;
    win.fill = fillwindow(w, h);
    win.fit = fitwindow(w, h);
    const bool wanted = fillwanted(w, h, win.whole);
    win.filling = wanted && makefill(win.fill);
    if (wanted && !win.filling) {
        if (!win.saidnofill)
            fprintf(stderr,
                    "draxum: Windows made no %dx%d picture to fill the window with; "
                    "whole scales instead\n",
                    win.fill.w, win.fill.h);
        win.saidnofill = true;
    }
    if (!win.filling) dropfill();
    if (win.filling)
        drawborder(win.fill.x, win.fill.y, win.fill.x + win.fill.w, win.fill.y + win.fill.h);
    else
        drawborder(win.fit.x, win.fit.y, win.fit.x + win.fit.cols * win.fit.scale,
                   win.fit.y + win.fit.rows * win.fit.scale);
    win.shownvalid = false;
    return true;
}

// The box of the picture in view that differs from what the window shows:
// rows top..bottom, columns left..right; false when nothing does.
bool changedbox(int &top, int &bottom, int &left, int &right) {
    const windowfit &f = win.fit;
    top = f.rows;
    bottom = -1;
    left = f.cols;
    right = -1;
    for (int r = 0; r < f.rows; r++) {
        const uint8_t *now = screenpixels() + (f.top + r) * SCREENW + f.left;
        const uint8_t *was = win.shown + (f.top + r) * SCREENW + f.left;
        int first = 0, last = f.cols - 1;
        if (win.shownvalid && !changedspan(now, was, f.cols, first, last)) continue;
        if (top > r) top = r;
        bottom = r;
        if (left > first) left = first;
        if (right < last) right = last;
    }
    return bottom >= 0;
}

// Filled: the output pixels that read a changed screen pixel converted into
// the DIB section, and put out a band of rows at a time, each band across its
// rows' changed columns: the demo's two lines far apart cross the same rows,
// and one box round both would copy everything between them.
void presentfill() {
    const fillfit &f = win.fill;
    fillbox box;
    if (!sharpupdate(screenpixels(), win.shownvalid ? win.shown : nullptr, win.rowtaps.data(), f.h,
                     win.coltaps.data(), f.w, win.fillpixels, box, win.spans.data()))
        return;
    for (int top = box.y; top < box.y + box.h; top += FILLBANDROWS) {
        int from = f.w, to = -1, first = -1, last = -1;
        for (int y = top; y < std::min(top + FILLBANDROWS, box.y + box.h); y++) {
            const fillspan &s = win.spans[size_t(y)];
            if (s.to < s.from) continue;
            from = std::min<int>(from, s.from);
            to = std::max<int>(to, s.to);
            if (first < 0) first = y;
            last = y;
        }
        if (first >= 0)
            BitBlt(win.dc, f.x + from, f.y + first, to + 1 - from, last + 1 - first, win.filldc,
                   from, first, SRCCOPY);
    }
    memcpy(win.shown, screenpixels(), sizeof win.shown);
    win.shownvalid = true;
    // Out now; and the section is GDI's no longer when the next present
    // writes into it.
    GdiFlush();
}

void present() {
    if (!fitclient()) return;
    if (win.filling) return presentfill();
    int top, bottom, left, right;
    if (!changedbox(top, bottom, left, right)) return;
    blit(top, bottom, left, right);
    for (int r = top; r <= bottom; r++) {
        size_t at = size_t(win.fit.top + r) * SCREENW + size_t(win.fit.left + left);
        memcpy(win.shown + at, screenpixels() + at, size_t(right + 1 - left));
    }
    win.shownvalid = true;
    GdiFlush(); // out now, not when the next drawing call happens to push it
}

// Alt+Enter: the whole monitor without a frame, and back to where the
// window was.
void togglefullscreen() {
    if (!win.fullscreen) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        win.placement.length = sizeof win.placement;
        if (!GetWindowPlacement(win.window, &win.placement) ||
            !GetMonitorInfoW(MonitorFromWindow(win.window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        const RECT &m = monitor.rcMonitor;
        SetWindowLongW(win.window, GWL_STYLE, LONG(WINDOWSTYLE & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        SetWindowPos(win.window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        win.fullscreen = true;
    } else {
        SetWindowLongW(win.window, GWL_STYLE, LONG(WINDOWSTYLE) | WS_VISIBLE);
        SetWindowPlacement(win.window, &win.placement);
        SetWindowPos(win.window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        win.fullscreen = false;
    }
    InvalidateRect(win.window, nullptr, FALSE);
}

// As Ctrl-C in the console: the console put back, and the status a console
// break ends with.
[[noreturn]] void breakdemo() {
    if (SESSION) SESSION->restore();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A key press, before TranslateMessage: true when it was taken here (a
// command, or a key that types no character), so no WM_CHAR follows it.
bool takekeydown(const MSG &msg) {
    winkeypress press{unsigned(msg.wParam), ((msg.lParam >> 24) & 1) != 0,
                      GetKeyState(VK_CONTROL) < 0, ((msg.lParam >> 29) & 1) != 0};
    bool repeat = ((msg.lParam >> 30) & 1) != 0;
    switch (repeat ? WIN_NOCOMMAND : wincommandfor(press)) {
    case WIN_FULLSCREEN:
        togglefullscreen();
        return true;
    case WIN_WHOLE:
        win.whole = !win.whole;
        win.shownvalid = false; // fitted again, the border and all
        InvalidateRect(win.window, nullptr, FALSE);
        return true;
    case WIN_BREAK:
        breakdemo();
    case WIN_NOCOMMAND:
        break;
    }
    unsigned char bytes[2];
    int n = winwindowkey(press, bytes);
    postkeys(bytes, n, KEY_TYPED);
    return n > 0;
}

LRESULT CALLBACK windowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CHAR: {
        unsigned char byte;
        if (wincharbyte(unsigned(wparam), &byte)) postkeys(&byte, 1, KEY_TYPED);
        return 0;
    }
    case WM_SYSCHAR: {
        // Alt and a key with no Alt code: its character, as without Alt (and
        // no beep for a menu that is not there). Alt+Space still opens the
        // window menu.
        if (wparam == ' ') break;
        unsigned char byte;
        if (wincharbyte(unsigned(wparam), &byte)) postkeys(&byte, 1, KEY_TYPED);
        return 0;
    }
    case WM_SYSCOMMAND:
        // A lone Alt (or F10) would put the window in menu mode, where the
        // next key goes to the menu instead of the demo.
        if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 0) return 0;
        break;
    case WM_CLOSE:
        postquit(); // the demo ends as by Esc, and closegraph takes the window
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT covers every pixel; erasing first would flicker
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        win.shownvalid = false; // the border and the whole picture again
        present();
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DISPLAYCHANGE:
    case WM_MOVE:
        noterefresh();
        break;
    case WM_GETMINMAXINFO: {
        // No smaller than half the picture; the frame is the style's.
        RECT r = {0, 0, MINCLIENTW, MINCLIENTH};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(window, GWL_EXSTYLE)));
        reinterpret_cast<MINMAXINFO *>(lparam)->ptMinTrackSize = {r.right - r.left,
                                                                  r.bottom - r.top};
        return 0;
    }
    case WM_DPICHANGED: {
        // Windows suggests the size that keeps the window as large to the eye.
        const RECT *r = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The size that fits the work area at the largest whole scale (no more than
// --scale asks for), frame and all, centred there.
RECT openrect() {
    RECT work = {0, 0, SCREENW, SCREENH};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WINDOWSTYLE, FALSE, 0);
    int framew = frame.right - frame.left, frameh = frame.bottom - frame.top;
    int workw = work.right - work.left, workh = work.bottom - work.top;
    windowsize size = opensize(workw, workh, framew, frameh, SCREENW, SCREENH, launched().scale);
    int w = size.w + framew, h = size.h + frameh;
    int x = work.left + (workw - w) / 2, y = work.top + (workh - h) / 2;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    return RECT{x, y, x + w, y + h};
}

bool windowopen() {
    becomedpiaware();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowproc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's own icon, from its resources; the tests' programs have none.
    wc.hIcon = LoadIconW(instance, L"DRAXUM");
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = CLASSNAME;
    if (!RegisterClassExW(&wc)) return false;
    win = {};
    win.whole = launched().whole;
    setupdib();
    RECT r = openrect();
    win.window = CreateWindowExW(0, CLASSNAME, TITLE, WINDOWSTYLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!win.window) {
        UnregisterClassW(CLASSNAME, instance);
        return false;
    }
    win.dc = GetDC(win.window);
    SetStretchBltMode(win.dc, COLORONCOLOR); // whole pixels, never blended
    noterefresh();
    ShowWindow(win.window, SW_SHOWNORMAL);
    SetForegroundWindow(win.window);
    if (launched().fullscreen) togglefullscreen();
    return true;
}

void windowpump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        bool keydown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        if (keydown && takekeydown(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int windoweventfd() {
    return WINMESSAGES;
}

int64_t windowrefreshns() {
    return win.refresh;
}

void windowclose() {
    dropfill();
    ReleaseDC(win.window, win.dc);
    DestroyWindow(win.window);
    UnregisterClassW(CLASSNAME, GetModuleHandleW(nullptr));
    win.window = nullptr;
    win.dc = nullptr;
}

} // namespace

extern const view windowsview = {
    "window", windowopen, windowpump, present, windoweventfd, windowrefreshns, windowclose,
};
