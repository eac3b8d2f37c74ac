# Engine runtime: cost of one loop frame under load, against an empty loop in the same run.
add_executable(engine_bench ${CMAKE_CURRENT_SOURCE_DIR}/EngineBench.cpp)
target_link_libraries(engine_bench PRIVATE engine_core benchmark::benchmark)
spades_warnings(engine_bench)
