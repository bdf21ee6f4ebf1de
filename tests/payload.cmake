# The payload producer and the build driver: Python unittest programs that
# run on the build host (not under Wine).
set(PAYLOAD_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/payload)
foreach(group Members Guard MemberNames PythonChecks ArchiveFormat)
    add_test(NAME payload.producer.${group}
        COMMAND ${Python3_EXECUTABLE} -B -m unittest -v test_producer.${group}
        WORKING_DIRECTORY ${PAYLOAD_TEST_DIR})
    set_tests_properties(payload.producer.${group} PROPERTIES TIMEOUT 300)
endforeach()

# One full cross build of a copy of this repository, then incremental ones.
add_test(NAME payload.driver COMMAND ${Python3_EXECUTABLE} -B -m unittest -v test_driver
    WORKING_DIRECTORY ${PAYLOAD_TEST_DIR})
set_tests_properties(payload.driver PROPERTIES TIMEOUT 1800)
