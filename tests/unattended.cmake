# Unattended installs and uninstalls of the demo installer, started as a
# script would: switches on the command line, standard output captured, exit
# codes. One variant downloads the Build Tools from the loopback server.
orvane_exe(setup_orvane_demo_loopback Instalar-Orvane "${TC_VS_URL}" ${DEMO_OUT}/loopback
    PAYLOAD ${DEMO_OUT}/payload-demo.zip PAYLOAD_TARGET demo_payload_demo)
orvane_win_path(DEMO_LOOPBACK_SETUP_WIN "${DEMO_OUT}/loopback/Instalar-Orvane.exe")

orvane_gtest(test_unattended SOURCES test_unattended.cpp
    PROPERTIES RESOURCE_LOCK prefix FIXTURES_REQUIRED vs_http TIMEOUT 300)
orvane_demo_installs(test_unattended)
target_compile_definitions(test_unattended PRIVATE
    "DEMO_LOOPBACK_SETUP_EXE=L\"${DEMO_LOOPBACK_SETUP_WIN}\""
    "TC_SIGNED_DIR=L\"${TC_SIGNED_WIN}\""
    "TC_HTTP_DIR=L\"${TC_HTTP_DIR_WIN}\"")
add_dependencies(test_unattended setup_orvane_demo_loopback standin_vs_bootstrapper toolchain_signed)

# The help box once more in other languages (English is the plain run).
orvane_gtest_languages(unattended_help test_unattended "UnattendedHelp.*" LOCK prefix PAIRS es_ES:es de_DE:de)
