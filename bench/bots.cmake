# Time per decision of each computer player level (see BotsBench.cpp).
add_executable(bench_bots ${CMAKE_CURRENT_LIST_DIR}/BotsBench.cpp)
target_link_libraries(bench_bots PRIVATE bots benchmark::benchmark)
spades_warnings(bench_bots)
