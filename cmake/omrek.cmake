# Shared settings and helpers of the three build flavours:
#   image   freestanding arm-none-eabi build of the boot image and the test kernel
#   host    arm-linux-gnueabi unit tests, run under qemu-arm
#   native  x86-64 build of the portable code for fuzzers and benchmarks

set(OMREK_FLAVOUR "" CACHE STRING "image, host or native")
if(NOT OMREK_FLAVOUR MATCHES "^(image|host|native)$")
  message(FATAL_ERROR "OMREK_FLAVOUR must be image, host or native")
endif()

set(OMREK_DEPS "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH "unpacked dependencies")
set(OMREK_FDT_ROOT "${OMREK_DEPS}/libfdt-armel/usr")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

# Flags of freestanding code (the image, and lib/ wherever it is built):
# byte-wise routines must not be turned back into calls to themselves.
set(OMREK_FREESTANDING_FLAGS
  -ffreestanding -fno-builtin -fno-tree-loop-distribute-patterns
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)

if(OMREK_FLAVOUR STREQUAL "image")
  # -fno-short-enums: enums match the libfdt objects; -mno-unaligned-access:
  # the decompressor runs with the MMU off, where unaligned accesses fault.
  set(OMREK_IMAGE_CODE_FLAGS -marm -march=armv5te -mfloat-abi=soft -fpie
    -fno-short-enums -mno-unaligned-access -Os)
  add_compile_options(${OMREK_IMAGE_CODE_FLAGS} -fno-plt -g
    -Wall -Wextra -fno-common -ffunction-sections -fdata-sections
    "$<$<COMPILE_LANGUAGE:C,CXX>:${OMREK_FREESTANDING_FLAGS}>"
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>"
    # Globals are reached PC-relatively, never through GOT slots.
    "$<$<COMPILE_LANGUAGE:C,CXX>:-fvisibility=hidden;-include;${CMAKE_SOURCE_DIR}/cmake/image_visibility.h>")
  add_link_options(-nostdlib -nostartfiles -marm)
endif()

if(OMREK_FLAVOUR STREQUAL "image" OR OMREK_FLAVOUR STREQUAL "host")
  if(NOT EXISTS "${OMREK_FDT_ROOT}/lib/arm-linux-gnueabi/libfdt.a")
    message(FATAL_ERROR "libfdt for ARM missing under ${OMREK_FDT_ROOT}: run scripts/setup")
  endif()
  add_library(omrek_fdt STATIC IMPORTED GLOBAL)
  set_target_properties(omrek_fdt PROPERTIES
    IMPORTED_LOCATION "${OMREK_FDT_ROOT}/lib/arm-linux-gnueabi/libfdt.a"
    INTERFACE_INCLUDE_DIRECTORIES "${OMREK_FDT_ROOT}/include")
endif()

if(OMREK_FLAVOUR STREQUAL "host")
  add_compile_options(-marm -Wall -Wextra -g -O1)
  # GoogleTest from Debian's source package, built for the target.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  include(GoogleTest)
endif()

if(OMREK_FLAVOUR STREQUAL "native")
  add_compile_options(-Wall -Wextra -g -O2)
  include(${CMAKE_CURRENT_LIST_DIR}/native_fuzz.cmake)
endif()

# omrek_host_test(NAME SOURCES src... [LIBS lib...])
# A GoogleTest program of the host flavour, registered as one CTest test
# per test case (run through qemu-arm).
function(omrek_host_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}.")
endfunction()
