// A line on standard error while the picture is drawn on the same terminal
// would land in it; such lines wait until the picture is gone.
#include <unistd.h>

#include "platform/keep.h"
#include "platform/terminal/session.h"

bool keepquiet() {
    return terminalscreenshown() && isatty(STDERR_FILENO);
}
