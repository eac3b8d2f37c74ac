# Durable commits per second: before (NORMAL, one transaction per call), FULL per call, FULL grouped,
# and PostgreSQL per call and grouped.
add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/StoreBench.cpp)
target_link_libraries(bench_store PRIVATE server_store test_support Boost::boost Threads::Threads benchmark::benchmark)
spades_warnings(bench_store)
