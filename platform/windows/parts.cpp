// What the Windows build is made of: the Win32 window, the console as the
// key source and as the session.
#include "platform/parts.h"

extern const view windowsview;
extern const keysource consolekeys;
extern const session consolesession;

const view *const VIEWS[] = {&windowsview, nullptr};
const keysource *const KEYSOURCES[] = {&consolekeys, nullptr};
const session *const SESSION = &consolesession;
void (*const PREPAREVIEW)() = nullptr;
