#pragma once

namespace tessary::app {

class Shell;

// Brings the window "main" to the front: show, deiconify, focus. Nothing when
// it does not exist; each step runs whatever the previous one did. Main thread.
void show_main_window(Shell& shell);

}  // namespace tessary::app
