// For the end-to-end tests under wine: a window for the saver to draw its
// preview in, as the settings' little monitor is one.
//
//   previewhost W H   a frameless window of W x H named "DRAXUM preview
//                     host"; prints "hwnd N" (its handle in decimal, as
//                     Windows passes it to /p) and "child CLASS WxH" for each
//                     child window made in it; then at a line on standard
//                     input destroys the window, prints "destroyed" and ends
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace {

constexpr UINT WM_GOAWAY = WM_APP + 1;

LRESULT CALLBACK hostproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GOAWAY:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PARENTNOTIFY:
        if (LOWORD(wparam) == WM_CREATE) {
            HWND child = reinterpret_cast<HWND>(lparam);
            char name[64] = "";
            GetClassNameA(child, name, sizeof name);
            RECT r = {};
            GetClientRect(child, &r);
            printf("child %s %ldx%ld\n", name, r.right - r.left, r.bottom - r.top);
            fflush(stdout);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Standard input a pipe, which Windows cannot wait on: read on a thread of
// its own, and the window told.
DWORD WINAPI readline(void *window) {
    char line[64];
    if (!fgets(line, sizeof line, stdin)) {
        // The test gone: the window goes too.
    }
    PostMessageW(static_cast<HWND>(window), WM_GOAWAY, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: previewhost W H\n");
        return 2;
    }
    const int w = atoi(argv[1]), h = atoi(argv[2]);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = hostproc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"previewhost";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"previewhost", L"DRAXUM preview host",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) {
        fprintf(stderr, "previewhost: no window (error %lu)\n", GetLastError());
        return 1;
    }
    printf("hwnd %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    fflush(stdout);
    CreateThread(nullptr, 0, readline, window, 0, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    printf("destroyed\n");
    fflush(stdout);
    return 0;
}
