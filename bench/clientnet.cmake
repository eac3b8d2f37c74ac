# The client's inbound pipeline through the real dispatcher, beside the same steps up to JSON.
add_executable(client_net_bench ${CMAKE_CURRENT_LIST_DIR}/ClientNetBench.cpp)
target_link_libraries(client_net_bench PRIVATE client_events wire benchmark::benchmark spdlog::spdlog)
spades_warnings(client_net_bench)
