# The window backend: frames of the table's deal in the window and offscreen against empty frames, start-up
# against opening the window alone, the art's drawing time and peak memory. scripts/bench runs it under Xvfb.
if(TARGET engine_sdl AND TARGET client_art AND TARGET client_table)
  add_executable(enginesdl_bench ${CMAKE_CURRENT_LIST_DIR}/EngineSdlBench.cpp)
  target_link_libraries(enginesdl_bench PRIVATE client_art engine_sdl client_core client_login client_lobby
                        client_events client_table benchmark::benchmark)
  spades_warnings(enginesdl_bench)
endif()
