# libFuzzer target over the client's dispatcher (built with the "fuzz" preset: clang, ASan + UBSan).
add_executable(fuzz_client_events ${CMAKE_CURRENT_LIST_DIR}/ClientEventsFuzz.cpp)
target_link_libraries(fuzz_client_events PRIVATE client_events spdlog::spdlog)
target_link_options(fuzz_client_events PRIVATE -fsanitize=fuzzer,address,undefined)
spades_warnings(fuzz_client_events)
target_compile_options(fuzz_client_events PRIVATE -O1)
