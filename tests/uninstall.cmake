# The uninstall mode, run as its own process with its boxes answered. Every
# case touches the Start menu, the desktop and the per-user registry.
orvane_gtest(test_uninstall SOURCES test_uninstall.cpp PROPERTIES RESOURCE_LOCK prefix)

# The boxes once more in the other languages (English is the plain run).
foreach(pair es_ES:es fr_FR:fr de_DE:de it_IT:it)
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 locale)
    list(GET parts 1 lang)
    orvane_gtest_run(uninstall_texts.${lang} test_uninstall "Uninstall.EveryBoxInTheWindowsLanguage"
        ENV "LC_ALL=${locale}.UTF-8" "ORVANE_EXPECT_LANG=${lang}" LOCK prefix)
endforeach()
