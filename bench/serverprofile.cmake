# The leaderboards over 100,000 accounts: the indexed queries against the same queries made to scan.
add_executable(bench_server_profile ${CMAKE_CURRENT_LIST_DIR}/ServerProfileBench.cpp)
target_link_libraries(bench_server_profile PRIVATE server_profile server_store benchmark::benchmark)
spades_warnings(bench_server_profile)
