# Settings of the native flavour's fuzz targets.
#
# libfdt: Debian's packages of the same version as the ARM libfdt the image
# links (build/deps/libfdt-armel); configuring stops when one differs.
#   OMREK_FDT_NATIVE_LIB       x86-64 libfdt.a (libfdt-dev), headers in /usr/include
#   omrek_fdt_i386             32-bit x86 libfdt (libfdt-dev:i386 unpacked by
#                              scripts/setup), for targets built with -m32
#
# OMREK_FUZZ32_FLAGS: compile and link flags of the UEFI stub's fuzz
# targets. The firmware layouts need 32-bit pointers, so they are built for
# 32-bit x86, with 64-bit fields 8-byte aligned as on ARM (-malign-double;
# nothing of the C library that takes such fields is called) and unsigned
# plain char. The kernel's headers of this machine serve both widths; the
# 32-bit compiler looks for their asm/ directory where only gcc-multilib
# would put it, so a link in the build tree stands in for it.
set(fuzz32_include ${CMAKE_BINARY_DIR}/fuzz32-include)
file(MAKE_DIRECTORY ${fuzz32_include})
file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${fuzz32_include}/asm SYMBOLIC)
set(OMREK_FUZZ32_FLAGS -m32 -malign-double -funsigned-char -isystem ${fuzz32_include}
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(omrek_libfdt_version changelog out)
  execute_process(COMMAND zcat ${changelog} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed OR NOT text MATCHES "^[a-z-]+ \\(([^)]+)\\)")
    message(FATAL_ERROR "libfdt: cannot read the version from ${changelog}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

omrek_libfdt_version(${OMREK_DEPS}/libfdt-armel/usr/share/doc/libfdt-dev/changelog.Debian.gz fdt_arm)
omrek_libfdt_version(/usr/share/doc/libfdt-dev/changelog.Debian.gz fdt_native)
omrek_libfdt_version(${OMREK_DEPS}/libfdt-i386/usr/share/doc/libfdt-dev/changelog.Debian.gz fdt_i386)
if(NOT fdt_native STREQUAL fdt_arm OR NOT fdt_i386 STREQUAL fdt_arm)
  message(FATAL_ERROR "libfdt versions differ: ARM ${fdt_arm}, x86-64 ${fdt_native}, "
    "i386 ${fdt_i386}; run scripts/setup")
endif()

find_library(OMREK_FDT_NATIVE_LIB NAMES libfdt.a PATHS /usr/lib/x86_64-linux-gnu
  NO_DEFAULT_PATH REQUIRED)
set(fdt_i386_root ${OMREK_DEPS}/libfdt-i386/usr)
add_library(omrek_fdt_i386 STATIC IMPORTED GLOBAL)
set_target_properties(omrek_fdt_i386 PROPERTIES
  IMPORTED_LOCATION ${fdt_i386_root}/lib/i386-linux-gnu/libfdt.a
  INTERFACE_INCLUDE_DIRECTORIES ${fdt_i386_root}/include)

# omrek_tree_seeds(TARGET KIND SEEDS DTS...): the trees compiled with dtc
# and tests/fuzz/make_tree_seeds.py's KIND seeds made from them in the
# directory SEEDS, by the target TARGET (part of ALL).
find_program(OMREK_DTC dtc REQUIRED)
function(omrek_tree_seeds target kind seeds)
  set(make_seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/make_tree_seeds.py)
  set(dtbs)
  foreach(src ${ARGN})
    get_filename_component(tree ${src} NAME_WE)
    set(dtb ${CMAKE_CURRENT_BINARY_DIR}/${tree}.dtb)
    add_custom_command(OUTPUT ${dtb}
      COMMAND ${OMREK_DTC} -q -I dts -O dtb -o ${dtb} ${src}
      DEPENDS ${src})
    list(APPEND dtbs ${dtb})
  endforeach()
  add_custom_command(OUTPUT ${seeds}/stamp
    COMMAND ${Python3_EXECUTABLE} ${make_seeds} ${kind} ${seeds} ${dtbs}
    COMMAND ${CMAKE_COMMAND} -E touch ${seeds}/stamp
    DEPENDS ${make_seeds} ${dtbs})
  add_custom_target(${target} ALL DEPENDS ${seeds}/stamp)
endfunction()
