# Payload unpacking, the build script's command lines, the Build Tools and the
# Microsoft signature check: stand-ins, signed test programs, a loopback
# download server, a small drive, and the tests that use them.

set(TC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/toolchain)
set(TC_OUT ${CMAKE_CURRENT_BINARY_DIR}/toolchain)

# Stand-ins for Microsoft's vswhere.exe and the bootstrapper, and for Windows'
# tar.exe where a test needs a record of how it was run (the tests' system
# tar.exe is the real one, put into the prefix by the test command).
orvane_standin(standin_tar_scripted standins/tar_scripted.cpp)
target_link_libraries(standin_tar_scripted PRIVATE ${MINGW_ZLIB})
orvane_standin(standin_vswhere standins/vswhere.cpp)
orvane_standin(standin_vs_bootstrapper standins/vs_bootstrapper.cpp)
target_link_libraries(standin_vs_bootstrapper PRIVATE shell32)

# The download address of the test builds: a loopback port of this work tree,
# so that two trees testing at once do not meet.
string(MD5 tc_hash "${CMAKE_SOURCE_DIR}")
string(SUBSTRING "${tc_hash}" 0 4 tc_hash)
math(EXPR tc_port "0x${tc_hash} % 20000 + 30000")
set(ORVANE_TEST_HTTP_PORT ${tc_port} CACHE STRING "Loopback port of the download tests")
set(TC_VS_URL "http://127.0.0.1:${ORVANE_TEST_HTTP_PORT}/vs_BuildTools.exe")

# The installer built to download from the loopback server; its core library
# (setup_orvane_loopback_core) is what the in-process tests link.
orvane_exe(setup_orvane_loopback Instalar-Orvane "${TC_VS_URL}" ${TC_OUT}/loopback)

# Signed, mis-signed, unsigned and tampered copies of the bootstrapper stand-in.
set(TC_SIGNED ${TC_OUT}/signed)
add_library(standin_library SHARED standins/library.cpp)
set(TC_SIGNED_FILES microsoft.exe microsoft_case.exe microsoft_nul.exe other.exe unsigned.exe tampered.exe microsoft_library.exe)
list(TRANSFORM TC_SIGNED_FILES PREPEND ${TC_SIGNED}/ OUTPUT_VARIABLE tc_signed_outputs)
add_custom_command(OUTPUT ${tc_signed_outputs}
    COMMAND ${Python3_EXECUTABLE} ${TC_DIR}/sign_variants.py $<TARGET_FILE:standin_vs_bootstrapper>
        $<TARGET_FILE:standin_library> ${TC_SIGNED}
    DEPENDS standin_vs_bootstrapper standin_library ${TC_DIR}/sign_variants.py
    COMMENT "Signing test copies of the bootstrapper stand-in")
add_custom_target(toolchain_signed ALL DEPENDS ${tc_signed_outputs})

# Archives for the unpacking tests.
set(TC_PAYLOADS ${TC_OUT}/payloads)
add_custom_command(OUTPUT ${TC_PAYLOADS}/payload.zip ${TC_PAYLOADS}/empty.bin ${TC_PAYLOADS}/escape.zip
    COMMAND ${Python3_EXECUTABLE} ${TC_DIR}/make_payloads.py ${TC_PAYLOADS}
    DEPENDS ${TC_DIR}/make_payloads.py
    COMMENT "Making the test archives")
# The producer's archive of a fixture repository, its member list and a
# damaged copy, for the round trip through the real tar.exe.
set(TC_ROUNDTRIP ${TC_PAYLOADS}/roundtrip.zip ${TC_PAYLOADS}/roundtrip.members ${TC_PAYLOADS}/roundtrip-damaged.zip)
add_custom_command(OUTPUT ${TC_ROUNDTRIP}
    COMMAND ${Python3_EXECUTABLE} ${TC_DIR}/make_roundtrip_payload.py ${TC_PAYLOADS}
    DEPENDS ${TC_DIR}/make_roundtrip_payload.py ${CMAKE_SOURCE_DIR}/tools/hacer_payload_setup.py
        ${CMAKE_CURRENT_SOURCE_DIR}/payload/payload_fixtures.py
    COMMENT "Making the round-trip archives with the payload producer")
add_custom_target(toolchain_payloads ALL DEPENDS ${TC_PAYLOADS}/payload.zip ${TC_ROUNDTRIP})

# Fixtures run on the build host: the download server and the small drive.
set(TC_HTTP_DIR ${TC_OUT}/http)
add_test(NAME toolchain.http_start COMMAND ${Python3_EXECUTABLE} ${TC_DIR}/serve.py start
    ${ORVANE_TEST_HTTP_PORT} ${TC_HTTP_DIR} ${TC_OUT}/http.pid)
add_test(NAME toolchain.http_stop COMMAND ${Python3_EXECUTABLE} ${TC_DIR}/serve.py stop ${TC_OUT}/http.pid)
set_tests_properties(toolchain.http_start PROPERTIES FIXTURES_SETUP vs_http)
set_tests_properties(toolchain.http_stop PROPERTIES FIXTURES_CLEANUP vs_http)

set(TC_SMALL_DRIVE_LETTER t)
set(TC_SMALL_DRIVE_DIR ${ORVANE_BUILD}/wine/small-drive)
add_test(NAME toolchain.small_drive_mount COMMAND sh ${TC_DIR}/small_drive.sh mount ${ORVANE_WINE_PREFIX}
    ${TC_SMALL_DRIVE_DIR} ${TC_SMALL_DRIVE_LETTER} 512k)
add_test(NAME toolchain.small_drive_unmount COMMAND sh ${TC_DIR}/small_drive.sh unmount ${ORVANE_WINE_PREFIX}
    ${TC_SMALL_DRIVE_DIR} ${TC_SMALL_DRIVE_LETTER})
set_tests_properties(toolchain.small_drive_mount PROPERTIES FIXTURES_SETUP small_drive)
set_tests_properties(toolchain.small_drive_unmount PROPERTIES FIXTURES_CLEANUP small_drive)

orvane_win_path(TC_SIGNED_WIN "${TC_SIGNED}")
orvane_win_path(TC_PAYLOADS_WIN "${TC_PAYLOADS}")
orvane_win_path(TC_HTTP_DIR_WIN "${TC_HTTP_DIR}")
orvane_win_path(TC_LOOPBACK_EXE_WIN "${TC_OUT}/loopback/Instalar-Orvane.exe")

# A test program of this area: its own core library, and optionally a resource
# script (for a payload of its own).
function(toolchain_gtest name)
    cmake_parse_arguments(T "" "CORE;RC;SUFFIX" "SOURCES;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_RC})
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TEST_CFLAGS}>)
    target_compile_definitions(${name} PRIVATE
        "TC_VS_URL=L\"${TC_VS_URL}\""
        "TC_SIGNED_DIR=L\"${TC_SIGNED_WIN}\""
        "TC_PAYLOADS_DIR=L\"${TC_PAYLOADS_WIN}\""
        "TC_HTTP_DIR=L\"${TC_HTTP_DIR_WIN}\""
        "TC_LOOPBACK_EXE=L\"${TC_LOOPBACK_EXE_WIN}\""
        "TC_SMALL_DRIVE=L\"${TC_SMALL_DRIVE_LETTER}:\"")
    target_link_libraries(${name} PRIVATE ${T_CORE} test_window_support test_support gtest_main)
    add_dependencies(${name} setup_orvane setup_orvane_loopback ${ORVANE_STANDINS}
        standin_tar_scripted standin_vswhere standin_vs_bootstrapper toolchain_signed toolchain_payloads)
    set(suffix_args)
    if(T_SUFFIX)
        set(suffix_args TEST_SUFFIX ${T_SUFFIX})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${suffix_args}
        PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# Payload resources of the unpacking test programs: kind:file.
foreach(pair payload:payload.zip empty:empty.bin roundtrip:roundtrip.zip damaged:roundtrip-damaged.zip)
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 kind)
    list(GET parts 1 file)
    file(WRITE ${TC_OUT}/${kind}.rc.in "300 RCDATA \"@TC_PAYLOADS@/${file}\"\n")
    configure_file(${TC_OUT}/${kind}.rc.in ${TC_OUT}/${kind}.rc @ONLY)
    set_source_files_properties(${TC_OUT}/${kind}.rc PROPERTIES OBJECT_DEPENDS ${TC_PAYLOADS}/${file})
endforeach()

toolchain_gtest(test_unpack SOURCES test_unpack.cpp RC ${TC_OUT}/payload.rc CORE setup_orvane_core
    PROPERTIES RESOURCE_LOCK prefix FIXTURES_REQUIRED small_drive)
toolchain_gtest(test_unpack_empty SOURCES test_unpack_missing.cpp RC ${TC_OUT}/empty.rc CORE setup_orvane_core
    SUFFIX .empty_resource)
toolchain_gtest(test_unpack_none SOURCES test_unpack_missing.cpp CORE setup_orvane_core SUFFIX .no_resource)
# The real tar.exe of the prefix, under the English locale (ANSI code page 1252).
toolchain_gtest(test_unpack_roundtrip SOURCES test_unpack_roundtrip.cpp RC ${TC_OUT}/roundtrip.rc
    CORE setup_orvane_core PROPERTIES RESOURCE_LOCK prefix ENVIRONMENT LC_ALL=en_US.UTF-8)
toolchain_gtest(test_unpack_damaged SOURCES test_unpack_roundtrip.cpp RC ${TC_OUT}/damaged.rc
    CORE setup_orvane_core PROPERTIES RESOURCE_LOCK prefix ENVIRONMENT LC_ALL=en_US.UTF-8)
target_compile_definitions(test_unpack_damaged PRIVATE ROUNDTRIP_DAMAGED=1)
toolchain_gtest(test_buildtools SOURCES test_buildtools.cpp CORE setup_orvane_loopback_core
    PROPERTIES RESOURCE_LOCK prefix FIXTURES_REQUIRED vs_http)
target_link_libraries(test_buildtools PRIVATE wininet)
toolchain_gtest(test_toolchain SOURCES test_signature.cpp test_build_script.cpp CORE setup_orvane_core)
