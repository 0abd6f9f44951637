# libfdt for the native flavour's fuzz targets: Debian's packages of the
# same version as the ARM libfdt the image links (build/deps/libfdt-armel).
#   OMREK_FDT_NATIVE_LIB       x86-64 libfdt.a (libfdt-dev), headers in /usr/include
#   omrek_fdt_i386             32-bit x86 libfdt (libfdt-dev:i386 unpacked by
#                              scripts/setup), for targets built with -m32
# Configuring stops when a version differs from the ARM one.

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
