# The engine's HTTP client: picture downloads from the game server on 127.0.0.1.
add_executable(engine_net_bench ${CMAKE_CURRENT_LIST_DIR}/HttpClientBench.cpp)
target_link_libraries(engine_net_bench PRIVATE engine_net server_net benchmark::benchmark)
spades_warnings(engine_net_bench)
