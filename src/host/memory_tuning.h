// How the process's memory allocator is set up for a server that answers large replies on many
// threads.
#pragma once

namespace kivo {

// Large blocks (whole replies, request bodies, result sets) are given back to the operating
// system as soon as they are freed, instead of staying in the heap of whichever handler thread
// last used them: otherwise every one of up to 32 handler threads keeps a reply-sized heap.
void TuneMemoryAllocator();

}  // namespace kivo
