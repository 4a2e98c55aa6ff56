// What the native build is made of (its folders: DRAXUM_PARTS in
// platform/CMakeLists.txt): the views in the order initgraph tries them,
// the key sources and the terminal session. A new part's records go here.
#include "platform/parts.h"

extern const view windowview, termview;
extern const keysource stdinkeys, ttykeys, terminalevents;
extern const session terminalsession;
void windowprepare();

const view *const VIEWS[] = {&windowview, &termview, nullptr};
const keysource *const KEYSOURCES[] = {&stdinkeys, &ttykeys, &terminalevents, nullptr};
const session *const SESSION = &terminalsession;
void (*const PREPAREVIEW)() = windowprepare;
