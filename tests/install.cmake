# The whole install: the demo payload (a stand-in python.exe running a build
# scenario, a demo ISO), installer variants that carry it, and the tests of the
# install request, the install sequence and the shell integration.

set(DEMO_SRC ${CMAKE_CURRENT_SOURCE_DIR}/demo)
set(DEMO_OUT ${CMAKE_BINARY_DIR}/demo)

orvane_standin(standin_python standins/python.cpp)
add_executable(demo_game WIN32 demo/demo_game.cpp)
target_include_directories(demo_game PRIVATE standins)
target_compile_options(demo_game PRIVATE ${TEST_CFLAGS})
target_link_options(demo_game PRIVATE -municode -mwindows -s)
target_link_options(standin_python PRIVATE -s)

add_custom_command(OUTPUT ${DEMO_OUT}/orvane-demo.iso
    COMMAND ${CMAKE_COMMAND} -DWHAT=iso -DOUT=${DEMO_OUT}/orvane-demo.iso -P ${DEMO_SRC}/make_demo.cmake
    DEPENDS ${DEMO_SRC}/make_demo.cmake
    COMMENT "Making the demo ISO")

# demo: the full demo payload; nopython: the same without python\python.exe;
# badpython: with a python\python.exe that is no program (a text file).
foreach(kind demo nopython badpython)
    set(flag)
    if(kind STREQUAL "nopython")
        set(flag -DNO_PYTHON=1)
    elseif(kind STREQUAL "badpython")
        set(flag -DBAD_PYTHON=1)
    endif()
    add_custom_command(OUTPUT ${DEMO_OUT}/payload-${kind}.zip
        COMMAND ${CMAKE_COMMAND} -DWHAT=payload -DOUT=${DEMO_OUT}/payload-${kind}.zip
            -DSTAGE=${DEMO_OUT}/stage-${kind} -DPYTHON=$<TARGET_FILE:standin_python>
            -DGAME=$<TARGET_FILE:demo_game> -DSCENARIO=${DEMO_SRC}/instalar_orvane.scenario ${flag}
            -P ${DEMO_SRC}/make_demo.cmake
        DEPENDS standin_python demo_game ${DEMO_SRC}/instalar_orvane.scenario ${DEMO_SRC}/make_demo.cmake
        COMMENT "Packing the ${kind} payload")
    add_custom_target(demo_payload_${kind} DEPENDS ${DEMO_OUT}/payload-${kind}.zip ${DEMO_OUT}/orvane-demo.iso)
endforeach()

# Nothing is ever downloaded by these variants: the Build Tools address is a
# loopback port where nothing listens.
set(DEMO_VS_URL "http://127.0.0.1:9/vs_BuildTools.exe")
orvane_exe(setup_orvane_demo Instalar-Orvane "${DEMO_VS_URL}" ${DEMO_OUT}/setup
    PAYLOAD ${DEMO_OUT}/payload-demo.zip PAYLOAD_TARGET demo_payload_demo)
orvane_exe(setup_orvane_nopython Instalar-Orvane "${DEMO_VS_URL}" ${DEMO_OUT}/nopython
    PAYLOAD ${DEMO_OUT}/payload-nopython.zip PAYLOAD_TARGET demo_payload_nopython)
orvane_exe(setup_orvane_badpython Instalar-Orvane "${DEMO_VS_URL}" ${DEMO_OUT}/badpython
    PAYLOAD ${DEMO_OUT}/payload-badpython.zip PAYLOAD_TARGET demo_payload_badpython)

orvane_gtest(test_request SOURCES test_request.cpp)
orvane_gtest(test_integration SOURCES test_integration.cpp PROPERTIES RESOURCE_LOCK prefix)

# The main command's headless install is a subcommand of the demo driver.
target_sources(demo_driver PRIVATE demo/demo_install.cpp)

# Whole installs through the window of the demo installer, with the real
# tar.exe, the stand-in for vswhere.exe and the small drive of the toolchain area.
orvane_win_path(DEMO_SETUP_WIN "${DEMO_OUT}/setup/Instalar-Orvane.exe")
orvane_win_path(NOPYTHON_SETUP_WIN "${DEMO_OUT}/nopython/Instalar-Orvane.exe")
orvane_win_path(BADPYTHON_SETUP_WIN "${DEMO_OUT}/badpython/Instalar-Orvane.exe")
orvane_win_path(DEMO_ISO_WIN "${DEMO_OUT}/orvane-demo.iso")
orvane_win_path(DEMO_SCENARIO_WIN "${DEMO_SRC}/instalar_orvane.scenario")
# What a test program needs to install through the demo installer's window
# (tests/support/demo_installer.h).
function(orvane_demo_installs target)
    target_compile_definitions(${target} PRIVATE
        "DEMO_SETUP_EXE=L\"${DEMO_SETUP_WIN}\""
        "DEMO_ISO=L\"${DEMO_ISO_WIN}\"")
    add_dependencies(${target} setup_orvane_demo standin_python standin_vswhere demo_payload_demo)
endfunction()

# The folder outside the ANSI code page runs under the English locale only (below).
orvane_gtest(test_install_e2e SOURCES test_install_e2e.cpp FILTER "-Install.IntoAFolderOutsideTheAnsiCodePage"
    PROPERTIES RESOURCE_LOCK prefix FIXTURES_REQUIRED small_drive TIMEOUT 300)
orvane_demo_installs(test_install_e2e)
target_compile_definitions(test_install_e2e PRIVATE
    "NOPYTHON_SETUP_EXE=L\"${NOPYTHON_SETUP_WIN}\""
    "BADPYTHON_SETUP_EXE=L\"${BADPYTHON_SETUP_WIN}\""
    "DEMO_SCENARIO=L\"${DEMO_SCENARIO_WIN}\""
    "SMALL_DRIVE=L\"${TC_SMALL_DRIVE_LETTER}:\"")
add_dependencies(test_install_e2e setup_orvane_nopython setup_orvane_badpython)
orvane_gtest_languages(install_language test_install_e2e "Install.BuildScriptSpeaksTheInterfaceLanguage"
    LOCK prefix PAIRS es_ES:es de_DE:de)
orvane_gtest_run(install_ansi.en_US test_install_e2e "Install.IntoAFolderOutsideTheAnsiCodePage"
    ENV "LC_ALL=en_US.UTF-8" LOCK prefix)

# The checks made at Install before anything is created, in a program that
# carries the demo payload as its own (its member names are what is measured).
orvane_win_path(DEMO_STAGE_WIN "${DEMO_OUT}/stage-demo")
file(WRITE ${DEMO_OUT}/preflight.rc.in "300 RCDATA \"@DEMO_OUT@/payload-demo.zip\"\n")
configure_file(${DEMO_OUT}/preflight.rc.in ${DEMO_OUT}/preflight.rc @ONLY)
set_source_files_properties(${DEMO_OUT}/preflight.rc PROPERTIES OBJECT_DEPENDS ${DEMO_OUT}/payload-demo.zip)
orvane_gtest(test_preflight SOURCES test_preflight.cpp ${DEMO_OUT}/preflight.rc PROPERTIES RESOURCE_LOCK prefix)
target_compile_definitions(test_preflight PRIVATE "DEMO_STAGE=L\"${DEMO_STAGE_WIN}\"")
add_dependencies(test_preflight demo_payload_demo)
