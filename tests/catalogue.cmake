# The five-language texts, read from the installer's sources, and one box of
# each run mode shown by the real program in every language.
orvane_gtest(test_catalogue SOURCES test_catalogue.cpp)

orvane_gtest_languages(catalogue_exe test_catalogue "CatalogueExe.*" PAIRS es_ES:es fr_FR:fr de_DE:de it_IT:it)
