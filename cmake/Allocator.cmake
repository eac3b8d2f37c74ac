# spades_fast_allocator(target): the program allocates through mimalloc instead of glibc's malloc.
#
# Every message becomes a tree of small JSON nodes that lives for one frame or one request; mimalloc
# serves that pattern markedly faster (see docs/architecture.md for the figures). Linked as the first
# shared library so that it takes over malloc for the whole process, the libraries' calls included.
# Off under the sanitizers, which bring allocators of their own.
#
# spades_compact_allocator(target): the program allocates through jemalloc, with the settings of
# client/app/AllocatorSettings.c built in. For the client: it serves the same trees about 1.5x as fast as
# glibc's malloc, and with one arena and freed pages handed back at once its resident size stays within
# 1-2 MB of glibc's.
option(SPADES_MIMALLOC "Link the programs against mimalloc" ON)
option(SPADES_JEMALLOC "Link the client's programs against jemalloc" ON)
find_library(SPADES_JEMALLOC_LIBRARY NAMES jemalloc)
if(SPADES_JEMALLOC AND NOT SPADES_JEMALLOC_LIBRARY)
  message(STATUS "jemalloc not found: the client uses the C library's allocator")
endif()
find_library(SPADES_MIMALLOC_LIBRARY NAMES mimalloc)
if(SPADES_MIMALLOC AND NOT SPADES_MIMALLOC_LIBRARY)
  message(STATUS "mimalloc not found: the programs use the C library's allocator")
endif()
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(SPADES_MIMALLOC OFF)
  set(SPADES_JEMALLOC OFF)
endif()

function(spades_fast_allocator target)
  if(SPADES_MIMALLOC AND SPADES_MIMALLOC_LIBRARY)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed")
    target_link_libraries(${target} PRIVATE ${SPADES_MIMALLOC_LIBRARY})
    target_link_options(${target} PRIVATE "LINKER:--pop-state")
  endif()
endfunction()

function(spades_compact_allocator target)
  if(SPADES_JEMALLOC AND SPADES_JEMALLOC_LIBRARY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/client/app/AllocatorSettings.c)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed")
    target_link_libraries(${target} PRIVATE ${SPADES_JEMALLOC_LIBRARY})
    target_link_options(${target} PRIVATE "LINKER:--pop-state")
  endif()
endfunction()
