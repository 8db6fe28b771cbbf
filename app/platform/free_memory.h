#pragma once
// Giving the allocator's free memory back to the system.

namespace tessary::app::platform {

// Hands the pages of the heap's free blocks back to the system, so a peak of
// many small blocks (a large listing's) does not stay resident for the rest
// of the session. Takes tens of milliseconds on a large heap: call it off the
// threads that answer. Does nothing where the C library has no such call.
void return_free_memory();

}  // namespace tessary::app::platform
