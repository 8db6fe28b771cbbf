#pragma once
// The names of the threads the program starts, as `ps -L`, `top -H` and a
// debugger show them; the main thread keeps the program's own name, which is
// the process's name too.
#include <string_view>

namespace tessary::app::platform {

// Names the calling thread; the kernel keeps the first 15 bytes.
void name_this_thread(std::string_view name);

}  // namespace tessary::app::platform
