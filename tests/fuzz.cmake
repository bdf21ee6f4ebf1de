# The fuzz harness: hostile input against the installer's parsers, placed
# against an inaccessible page. A short round with a fresh seed runs in the
# suite; scripts/run-benchmarks fuzz runs the full counts.
add_executable(fuzz_installer fuzz_installer.cpp)
target_compile_options(fuzz_installer PRIVATE ${TEST_CFLAGS})
target_link_libraries(fuzz_installer PRIVATE setup_orvane_core)
target_link_options(fuzz_installer PRIVATE -municode)
add_test(NAME fuzz.short_round COMMAND fuzz_installer --streams 20000 --each 2000)
set_tests_properties(fuzz.short_round PROPERTIES TIMEOUT 300)
