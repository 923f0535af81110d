# The libFuzzer targets (preset fuzz, with clang): every fuzz/*_fuzz.cc is a
# program of its own, linked with the core library and the command-line
# tool's parser, all built with the fuzzer's coverage and with AddressSanitizer
# and UBSan. Included before any target exists, so that the flags reach all.
if(NOT QUARNEL_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (-fsanitize=fuzzer)")
endif()

add_compile_options(-g -O1 -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)

# The command-line tool's sources but its entry point.
file(GLOB QUARNEL_FUZZ_CLI_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/cli/*.cc)
list(FILTER QUARNEL_FUZZ_CLI_SOURCES EXCLUDE REGEX "/quarnel\\.cc$")
add_library(fuzz_cli STATIC ${QUARNEL_FUZZ_CLI_SOURCES})
target_link_libraries(fuzz_cli PUBLIC core source_cuts)

file(GLOB QUARNEL_FUZZ_TARGETS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cc)
foreach(source IN LISTS QUARNEL_FUZZ_TARGETS)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE fuzz_cli gui_texts core source_cuts)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
