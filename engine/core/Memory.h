#pragma once
// Gives memory the allocator holds but no longer uses back to the system (mimalloc's forced collection when
// the program runs on it, otherwise glibc's malloc_trim over every arena), so that the resident size follows
// what is in use after large frees: textures swept from a cache, art let go once uploaded. Cheap when there
// is nothing to give back; a no-op elsewhere.

namespace engine {

void ReleaseFreedMemory();

}  // namespace engine
