#pragma once
// "/RUN": asks the installed service for one run now, with the control code
// it defines for that, and says what came of it.

namespace backup {

// The exit code: 0 sent; 1060 not installed; 1062 not running; 1061
// paused; 5 access denied; any other system error code as it came.
int RunNowCommand();

}  // namespace backup
