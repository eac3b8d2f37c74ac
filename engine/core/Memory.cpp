#include "engine/core/Memory.h"

#include <dlfcn.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

namespace {

// mimalloc, when the program is linked against it (cmake/Allocator.cmake), keeps freed pages for reuse; its
// forced collection hands them back. Looked up by name so that programs and tests without it need nothing.
using CollectFn = void (*)(bool force);

CollectFn MimallocCollect() {
    static const CollectFn collect = reinterpret_cast<CollectFn>(dlsym(RTLD_DEFAULT, "mi_collect"));
    return collect;
}

}  // namespace

void ReleaseFreedMemory() {
    if (CollectFn collect = MimallocCollect()) {
        collect(true);
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace engine
