// Where F12's pictures go on Windows: the user's Pictures folder, else the
// current one. Paths are UTF-8 here and wide for the system.
#include <cstdio>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/keep.h"

namespace {

// Given length -1, both calls count the terminating zero, so n is one more than the text: four
// ASCII characters give 5, and the resize drops the last byte.
std::string utf8(const wchar_t *wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(size_t(n - 1));
    return text;
}

std::wstring wide(const std::string &text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return L"";
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, w.data(), n);
    w.resize(size_t(n - 1));
    return w;
}

} // namespace

bool keepfolder(std::string &folder) {
    folder.clear();
    PWSTR path = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path) == S_OK) {
        const DWORD attributes = GetFileAttributesW(path);
        // A known folder that is missing on disk, or is not a directory, leaves folder empty and
        // so falls through to the current one.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            folder = utf8(path);
    }
    // Freed whether or not the call succeeded; null is accepted.
    CoTaskMemFree(path);
    if (folder.empty()) {
        wchar_t here[MAX_PATH];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, here);
        // When the buffer is too small, n is the size needed, not a length, so here is not read.
        folder = n > 0 && n < MAX_PATH ? utf8(here) : ".";
    }
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return true;
}

FILE *keepfopen(const std::string &path) {
    // Binary mode keeps line-feed bytes as they are; an existing file is emptied.
    return _wfopen(wide(path).c_str(), L"wb");
}

bool keepquiet() {
    return false;
}

bool keepafterprompt() {
    return _isatty(_fileno(stdout)) && _isatty(_fileno(stderr));
}
