# The table's frame cost during the deal and a trick's collection, beside an idle frame.
# Peak memory through a whole game: bench/ClientTableRss.sh (needs spades-server and spades-client).
if(TARGET client_table)
  add_executable(client_table_bench ${CMAKE_CURRENT_LIST_DIR}/ClientTableBench.cpp)
  target_link_libraries(client_table_bench PRIVATE client_table client_events test_client_app test_support benchmark::benchmark
    spdlog::spdlog)
  spades_warnings(client_table_bench)
endif()
