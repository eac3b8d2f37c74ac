# libFuzzer target over the client's dispatcher (built with the "fuzz" preset: clang, ASan + UBSan).
add_executable(fuzz_client_events ${CMAKE_CURRENT_LIST_DIR}/ClientEventsFuzz.cpp)
target_link_libraries(fuzz_client_events PRIVATE client_events spdlog::spdlog)
target_link_options(fuzz_client_events PRIVATE -fsanitize=fuzzer,address,undefined)
spades_warnings(fuzz_client_events)
target_compile_options(fuzz_client_events PRIVATE -O1)
# clang 14 cannot emit UBSan's function-type prologue for split coroutine frames when coverage is on
# ("Cannot represent a difference across sections"), so that one check is off for the coroutine code.
foreach(lib engine_core client_core client_net client_login client_lobby client_events fuzz_client_events)
  target_compile_options(${lib} PRIVATE -fno-sanitize=function)
endforeach()
# The dispatcher's handlers are cheap; the client libraries at -O1 keep the fuzzer fast.
foreach(lib client_core client_net client_login client_lobby client_events)
  target_compile_options(${lib} PRIVATE -O1)
endforeach()
