# The install engine: worker messages and the install log, the child-process
# runner, build progress lines and the install marker.

orvane_standin(standin_child standins/child.cpp)

orvane_gtest(test_engine SOURCES test_engine.cpp)
add_dependencies(test_engine standin_child)

# Prints figures; fails only when a line goes missing.
add_executable(bench_engine bench_engine.cpp)
target_compile_options(bench_engine PRIVATE ${TEST_CFLAGS})
target_link_libraries(bench_engine PRIVATE setup_orvane_core test_support psapi)
target_link_options(bench_engine PRIVATE -municode)
add_dependencies(bench_engine standin_child)
# A short run in the suite, for the lines that must all arrive; the figures
# come from scripts/run-benchmarks (runner).
add_test(NAME bench.engine_runner_short COMMAND bench_engine 20000)
set_tests_properties(bench.engine_runner_short PROPERTIES TIMEOUT 300)
