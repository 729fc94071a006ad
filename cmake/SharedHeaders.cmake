# Precompiled headers shared by targets compiled with the same macros, whatever their folder: a header is
# some 150 to 200 MB on the disk and most of a minute to build, and GCC takes one only where every macro
# agrees with those it was built with.

# The macros a target is compiled with come from what it links: the usage requirements of its libraries,
# followed through their public dependencies (private ones, $<LINK_ONLY:...>, add none).
function(vello_usage_key out)
  set(pending ${ARGN})
  set(seen)
  set(key)
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${lib} ${property})
      if(value)
        if(property STREQUAL "INTERFACE_LINK_LIBRARIES")
          list(APPEND pending ${value})
        else()
          list(APPEND key ${value})
        endif()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES key)
  list(SORT key)
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# vello_precompile_shared(<target> <header> <key...>): the first target with this header and key builds it,
# the others reuse it.
function(vello_precompile_shared target header)
  string(MD5 key "${header};${ARGN}")
  get_property(donor GLOBAL PROPERTY VELLO_PCH_${key})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${header})
    set_property(GLOBAL PROPERTY VELLO_PCH_${key} ${target})
  endif()
endfunction()
