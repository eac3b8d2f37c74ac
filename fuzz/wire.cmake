# libFuzzer target over the client's inbound path (built with the "fuzz" preset: clang, ASan + UBSan).
add_executable(fuzz_client_inbound ${CMAKE_CURRENT_LIST_DIR}/ClientInboundFuzz.cpp)
target_link_libraries(fuzz_client_inbound PRIVATE wire)
target_link_options(fuzz_client_inbound PRIVATE -fsanitize=fuzzer,address,undefined)
spades_warnings(fuzz_client_inbound)
# The fuzz preset builds Debug (-O0); nlohmann/json at -O0 runs a few hundred inputs a second. -O1 keeps
# the sanitizers' reports readable and fuzzes an order of magnitude faster.
target_compile_options(fuzz_client_inbound PRIVATE -O1)
target_compile_options(wire PRIVATE -O1)
