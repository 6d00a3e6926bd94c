# qm_library(<target> [DEPS <targets>...] [PUBLIC_LIBS <libs>...])
# One static library from every .cpp file of the calling folder (not its subfolders).
function(qm_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
    else()
        add_library(${target} INTERFACE ${headers})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
    endif()
endfunction()

# qm_test(<target> LIBS <targets>...)
# One GoogleTest executable from every .cpp file of the calling folder.
function(qm_test target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/config;XDG_DOCUMENTS_DIR=${PROJECT_BINARY_DIR}/test-home/Documents;HOME=${PROJECT_BINARY_DIR}/test-home")
endfunction()
