# The game server's cost per round against the bare rules (see ServerGameBench.cpp).
add_executable(bench_server_game ${CMAKE_CURRENT_LIST_DIR}/ServerGameBench.cpp)
target_link_libraries(bench_server_game PRIVATE server_game server_store bots rules spdlog::spdlog benchmark::benchmark)
spades_warnings(bench_server_game)
