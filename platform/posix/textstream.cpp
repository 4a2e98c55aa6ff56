#include "platform/posix/textstream.h"

#include <cstdio>

#include "platform/textconsole.h"

namespace {

struct textstream {
    FILE *was;    // standard output before: it still gets what is written
    FILE *stream; // ours, standing in for it
};

textstream S;

ssize_t writetext(void *, const char *bytes, size_t n) {
    fwrite(bytes, 1, n, S.was);
    textconsolewrite(bytes, n);
    return ssize_t(n);
}

} // namespace

bool textstreamopen() {
    cookie_io_functions_t io = {nullptr, writetext, nullptr, nullptr};
    FILE *stream = fopencookie(nullptr, "w", io);
    if (!stream) return false;
    setvbuf(stream, nullptr, _IONBF, 0);
    S = {stdout, stream};
    stdout = stream;
    return true;
}

void textstreamclose() {
    if (!S.stream) return;
    stdout = S.was;
    fclose(S.stream);
    S = {};
}
