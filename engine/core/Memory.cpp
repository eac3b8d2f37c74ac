#include "engine/core/Memory.h"

#include <dlfcn.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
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

void ReturnFreedPagesPromptly() {
#if __has_include(<mimalloc.h>) && defined(MI_MALLOC_VERSION) && MI_MALLOC_VERSION < 210
    // By default mimalloc keeps a freed page's memory for reuse and hands spans back a while after they
    // empty: a frame's temporary surfaces and a screen's textures then stay resident long after they went.
    using SetFn = void (*)(mi_option_t, long);
    if (const auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "mi_option_set"))) {
        set(mi_option_page_reset, 1);
        set(mi_option_decommit_delay, 0);
    }
#endif
}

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
