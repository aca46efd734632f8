# mirelo_library(<layer> SOURCES ... DEPS ...): a static library mirelo_<layer> whose public
# headers live in include/ beside its sources and are reached as "mirelo/<layer>/X.h".
function(mirelo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(mirelo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(mirelo_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(mirelo_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  add_library(mirelo::${name} ALIAS mirelo_${name})
endfunction()

# mirelo_test(<name> SOURCES ... DEPS ...): a GoogleTest binary registered with ctest.
function(mirelo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} mirelo_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
