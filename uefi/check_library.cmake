# Checks on the image-flavour stub library, run as tests:
#   cmake -DNM=<nm> -DLIB=<archive> -DCHECK=settings|division -P check_library.cmake
#
# settings: the shared stub state is defined in initialised data (nm type
#   d/D) and no object of the library has zero-initialised data (b/B) or
#   common symbols (C) at all, since the stub runs before .bss is cleared.
# division: nothing in the library needs the 64-bit division routines.

execute_process(COMMAND ${NM} -A ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${syms}")

if(CHECK STREQUAL "settings")
  foreach(line IN LISTS lines)
    if(line MATCHES " [bBC] ")
      message(SEND_ERROR "zero-initialised stub data: ${line}")
    endif()
  endforeach()
  foreach(var fw_systab stub_options rt_virt_base rt_identity_map)
    set(found FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES " [dD] ${var}$")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(SEND_ERROR "${var} is not defined in initialised data")
    endif()
  endforeach()
elseif(CHECK STREQUAL "division")
  foreach(line IN LISTS lines)
    if(line MATCHES " U __aeabi_u?ldivmod$")
      message(SEND_ERROR "64-bit division pulled in: ${line}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown CHECK ${CHECK}")
endif()
