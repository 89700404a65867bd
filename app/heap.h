#pragma once
// The heap's policy for a program that draws frames.

namespace app {

// Keeps memory that was freed in the heap for the next frame instead of handing it back to
// the system at once. A software GL driver (Mesa's llvmpipe) allocates and frees a vertex
// buffer of 64 KB for every instance it draws, hundreds a frame; with glibc's defaults each
// free at the top of the heap gives the pages back and the next allocation takes them again,
// page fault by page fault, which cost a third of the main thread in a police chase. Once at
// start-up; does nothing where the C library has no such settings.
void KeepFreedHeapForReuse();

}  // namespace app
