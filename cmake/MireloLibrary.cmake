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

# Every .cpp below the calling folder except those under include/ or in folders that carry their
# own CMakeLists.txt (those are separate libraries).
function(mirelo_sources out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(kept)
  foreach(f IN LISTS found)
    get_filename_component(dir ${f} DIRECTORY)
    set(skip FALSE)
    while(dir)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        set(skip TRUE)
      endif()
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    if(NOT skip AND NOT f MATCHES "^include/")
      list(APPEND kept ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt.
function(mirelo_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# mirelo_codec_family(<name> SOURCES ... DEPS ...): one codec family, mirelo_codecs_<name>, with
# headers in include/mirelo/codecs/; mirelo_codecs links every family.
function(mirelo_codec_family name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(mirelo_codecs_${name} STATIC ${ARG_SOURCES})
  target_include_directories(mirelo_codecs_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(mirelo_codecs_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY MIRELO_CODEC_FAMILIES mirelo_codecs_${name})
endfunction()
