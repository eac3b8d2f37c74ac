#pragma once
// Gives memory the allocator holds but no longer uses back to the system (glibc's malloc_trim over every
// arena), so that the resident size follows what is in use after large frees: the art's scratch canvases,
// textures swept from a cache. Cheap when there is nothing to give back; a no-op elsewhere.

namespace engine {

void ReleaseFreedMemory();

}  // namespace engine
