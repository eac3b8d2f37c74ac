# The client core's benchmarks: the JSON access helpers against a plain nlohmann read.
add_executable(client_core_bench ${CMAKE_CURRENT_LIST_DIR}/ClientCoreBench.cpp)
target_link_libraries(client_core_bench PRIVATE client_core benchmark::benchmark)
spades_warnings(client_core_bench)
