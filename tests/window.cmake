# The main window: its controls, states and log pane inside the test program,
# the real program's window in every language and at 144 DPI, and the
# window's side of the worker's messages (questions, long floods).
orvane_gtest(test_window SOURCES test_window.cpp PROPERTIES RESOURCE_LOCK prefix)
orvane_gtest(test_window_exe SOURCES test_window_exe.cpp PROPERTIES RESOURCE_LOCK prefix)
orvane_gtest(test_window_worker SOURCES test_window_worker.cpp PROPERTIES RESOURCE_LOCK prefix)

orvane_gtest_languages(window_texts test_window_exe "WindowExe.*" LOCK prefix
    PAIRS es_ES:es en_US:en fr_FR:fr de_DE:de it_IT:it)

# 144 DPI: a prefix of its own, since Wine reads LogPixels when its server starts.
orvane_gtest_run(dpi144.window_exe test_window_exe "WindowExe.Layout*"
    ENV "WINEPREFIX=${ORVANE_WINE_PREFIX_144}" "ORVANE_EXPECT_DPI=144")
orvane_gtest_run(dpi144.fonts test_window "WindowFonts.*"
    ENV "WINEPREFIX=${ORVANE_WINE_PREFIX_144}" "ORVANE_EXPECT_DPI=144")
