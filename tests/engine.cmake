# The install engine: worker messages and the install log, the child-process
# runner, build progress lines and the install marker.

orvane_standin(standin_child standins/child.cpp)

orvane_gtest(test_engine SOURCES test_engine.cpp)
add_dependencies(test_engine standin_child)
