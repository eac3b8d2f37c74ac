#pragma once
// Gives memory the allocator holds but no longer uses back to the system (mimalloc's forced collection when
// the program runs on it, otherwise glibc's malloc_trim over every arena), so that the resident size follows
// what is in use after large frees: textures swept from a cache, art let go once uploaded. Cheap when there
// is nothing to give back; a no-op elsewhere.

namespace engine {

void ReleaseFreedMemory();

// Has the allocator give freed pages back as they empty rather than keep them for reuse (mimalloc's page reset,
// no decommit delay): for a program whose resident size matters more than the speed of its allocations.
// A no-op on other allocators.
void ReturnFreedPagesPromptly();

}  // namespace engine
