# spades_fast_allocator(target): the program allocates through mimalloc instead of glibc's malloc.
#
# Every message becomes a tree of small JSON nodes that lives for one frame or one request; mimalloc
# serves that pattern markedly faster (see docs/architecture.md for the figures). Linked as the first
# shared library so that it takes over malloc for the whole process, the libraries' calls included.
# Off under the sanitizers, which bring allocators of their own.
option(SPADES_MIMALLOC "Link the programs against mimalloc" ON)
find_library(SPADES_MIMALLOC_LIBRARY NAMES mimalloc)
if(SPADES_MIMALLOC AND NOT SPADES_MIMALLOC_LIBRARY)
  message(STATUS "mimalloc not found: the programs use the C library's allocator")
endif()
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(SPADES_MIMALLOC OFF)
endif()

function(spades_fast_allocator target)
  if(SPADES_MIMALLOC AND SPADES_MIMALLOC_LIBRARY)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed")
    target_link_libraries(${target} PRIVATE ${SPADES_MIMALLOC_LIBRARY})
    target_link_options(${target} PRIVATE "LINKER:--pop-state")
  endif()
endfunction()
