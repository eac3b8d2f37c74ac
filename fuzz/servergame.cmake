# libFuzzer target over the game server's request path (built with the "fuzz" preset: clang, ASan + UBSan).
add_executable(fuzz_server_game ${CMAKE_CURRENT_LIST_DIR}/ServerGameFuzz.cpp)
target_link_libraries(fuzz_server_game PRIVATE server_game server_store rules spdlog::spdlog)
target_link_options(fuzz_server_game PRIVATE -fsanitize=fuzzer,address,undefined)
spades_warnings(fuzz_server_game)
target_compile_options(fuzz_server_game PRIVATE -O1)
# Whole games run inside each input; at -O0 that is a few inputs a second.
target_compile_options(server_game PRIVATE -O1)
target_compile_options(server_store PRIVATE -O1)
target_compile_options(rules PRIVATE -O1)
