// What the web build is made of: the page's canvas and its keys; a page has
// no terminal session.
#include "platform/parts.h"

extern const view webview;
extern const keysource pagekeys;

const view *const VIEWS[] = {&webview, nullptr};
const keysource *const KEYSOURCES[] = {&pagekeys, nullptr};
const session *const SESSION = nullptr;
void (*const PREPAREVIEW)() = nullptr;
