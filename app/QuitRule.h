#pragma once
// Decides whether a request to close the program may end it. Every close
// request (the window's close button, the system's close command, a request
// of the operating system) is answered here.

/** Does what a close request must do even when it is refused, then says
    whether the program may quit now. A refused request shows nothing. */
bool applyQuitRule();
