// The page keeps no pictures: F12 is the browser's, and the screen is there
// to be saved from the canvas.
#include "platform/keep.h"

bool keepfolder(std::string &) {
    return false;
}

FILE *keepfopen(const std::string &) {
    return nullptr;
}

bool keepquiet() {
    return false;
}

bool keepafterprompt() {
    return false;
}
