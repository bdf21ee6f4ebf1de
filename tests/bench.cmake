# Benchmarks: programs that print figures, run by scripts/run-benchmarks
# (not CTest tests). Built with everything else so they never rot.

# The start-up baselines, built like the installer (flags, static run-time,
# manifest): nothing but one window, and the same with 19 plain controls to
# show how much of the start-up is child windows.
function(orvane_minimal_window name)
    add_executable(${name} WIN32 bench/minimal_window.cpp bench/minimal_window.rc)
    target_compile_options(${name} PRIVATE ${SETUP_CFLAGS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${name} PRIVATE user32 gdi32)
    target_link_options(${name} PRIVATE -municode -mwindows -s -Wl,--gc-sections -Wl,--undefined=wWinMain)
endfunction()
orvane_minimal_window(bench_minimal_window)
orvane_minimal_window(bench_minimal_controls)
target_compile_definitions(bench_minimal_controls PRIVATE MINIMAL_CONTROLS)
set_source_files_properties(bench/minimal_window.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/tools/setup_orvane.manifest)

function(orvane_bench name)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE ${TEST_CFLAGS})
    target_link_options(${name} PRIVATE -municode)
endfunction()

orvane_bench(bench_startup bench/bench_startup.cpp)
orvane_bench(bench_exe_size bench/bench_exe_size.cpp)
orvane_bench(bench_logpane bench/bench_logpane.cpp)
target_link_libraries(bench_logpane PRIVATE setup_orvane_core test_window_support)
add_dependencies(bench_startup setup_orvane bench_minimal_window bench_minimal_controls)
