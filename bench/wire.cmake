# The client's inbound pipeline (frame -> Base64 -> AES -> JSON -> dispatch) beside the same work in Node.
add_executable(bench_wire_inbound ${CMAKE_CURRENT_LIST_DIR}/wire_inbound.cpp)
target_link_libraries(bench_wire_inbound PRIVATE wire benchmark::benchmark)
# No spades_fast_allocator: the client runs on glibc's malloc, and the figures are the client's.
target_compile_definitions(bench_wire_inbound PRIVATE SPADES_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
spades_warnings(bench_wire_inbound)
