# The five-language texts, read from the installer's sources, and one box of
# each run mode shown by the real program in every language.
orvane_gtest(test_catalogue SOURCES test_catalogue.cpp)

foreach(pair es_ES:es fr_FR:fr de_DE:de it_IT:it)
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 locale)
    list(GET parts 1 lang)
    orvane_gtest_run(catalogue_exe.${lang} test_catalogue "CatalogueExe.*"
        ENV "LC_ALL=${locale}.UTF-8" "ORVANE_EXPECT_LANG=${lang}")
endforeach()
