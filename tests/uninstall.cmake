# The uninstall mode, run as its own process with its boxes answered. Every
# case touches the Start menu, the desktop and the per-user registry; one
# follows an install made through the demo installer's window.
orvane_gtest(test_uninstall SOURCES test_uninstall.cpp PROPERTIES RESOURCE_LOCK prefix)
orvane_demo_installs(test_uninstall)

# The boxes once more in the other languages (English is the plain run).
orvane_gtest_languages(uninstall_texts test_uninstall "Uninstall.EveryBoxInTheWindowsLanguage"
    LOCK prefix PAIRS es_ES:es fr_FR:fr de_DE:de it_IT:it)
