# The client's inbound pipeline (frame -> Base64 -> AES -> JSON -> dispatch) beside the same work in Node.
add_executable(bench_wire_inbound ${CMAKE_CURRENT_LIST_DIR}/wire_inbound.cpp)
target_link_libraries(bench_wire_inbound PRIVATE wire benchmark::benchmark)
# On the client's allocator, so that the figures are the client's.
spades_compact_allocator(bench_wire_inbound)
target_compile_definitions(bench_wire_inbound PRIVATE SPADES_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
spades_warnings(bench_wire_inbound)
